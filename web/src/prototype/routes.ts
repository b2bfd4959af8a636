// The drawing of one prototype link between two screen-space boxes: where it starts and ends, its
// curve, its arrowhead and its colour. Pure.
import type { Point, Rect } from "../geometry/viewport";

export type Heading = "up" | "down" | "left" | "right";

export interface Route {
  start: Point;
  end: Point;
  c1: Point;
  c2: Point;
  heading: Heading;
}

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

/** The route from box a to box b: vertical when a's centre lies above or below b, else across. */
export function route(a: Rect, b: Rect): Route {
  const cx = a.x + a.width / 2;
  const cy = a.y + a.height / 2;
  if (cx >= b.x && cx <= b.x + b.width) {
    const down = cy < b.y + b.height / 2;
    const start = { x: cx, y: down ? a.y + a.height : a.y };
    const inset = Math.min(16, b.width / 2);
    const end = { x: clamp(cx, b.x + inset, b.x + b.width - inset), y: down ? b.y : b.y + b.height };
    const s = (down ? 1 : -1) * Math.max(40, Math.abs(end.y - start.y) / 2);
    return { start, end, c1: { x: start.x, y: start.y + s }, c2: { x: end.x, y: end.y - s }, heading: down ? "down" : "up" };
  }
  const right = cx < b.x;
  const start = { x: right ? a.x + a.width : a.x, y: cy };
  const span = Math.min(b.height, Math.max(32, b.height / 4));
  const inset = Math.min(16, span / 2);
  const end = { x: right ? b.x : b.x + b.width, y: clamp(cy, b.y + inset, b.y + span - inset) };
  const s = (right ? 1 : -1) * Math.max(40, Math.abs(end.x - start.x) / 2);
  return { start, end, c1: { x: start.x + s, y: start.y }, c2: { x: end.x - s, y: end.y }, heading: right ? "right" : "left" };
}

const r2 = (v: number) => Math.round(v * 100) / 100;
const pt = (p: Point) => `${r2(p.x)} ${r2(p.y)}`;

export const routePath = (r: Route): string => `M${pt(r.start)} C${pt(r.c1)} ${pt(r.c2)} ${pt(r.end)}`;

export const arrowLength = 7;
export const arrowHalfWidth = arrowLength / 1.6;

const headings: Record<Heading, Point> = { up: { x: 0, y: -1 }, down: { x: 0, y: 1 }, left: { x: -1, y: 0 }, right: { x: 1, y: 0 } };

/** The arrowhead at `tip`: a triangle 7 long, reaching 7/1.6 to each side of the line. */
export function arrowPath(tip: Point, heading: Heading): string {
  const d = headings[heading];
  const base = { x: tip.x - d.x * arrowLength, y: tip.y - d.y * arrowLength };
  const side = { x: -d.y * arrowHalfWidth, y: d.x * arrowHalfWidth };
  return `M${pt(tip)} L${pt({ x: base.x + side.x, y: base.y + side.y })} L${pt({ x: base.x - side.x, y: base.y - side.y })} Z`;
}

export const linkColours = ["#8B5CF6", "#3B82F6", "#14B8A6", "#22C55E", "#F59E0B", "#F97316", "#EC4899", "#EF4444"] as const;
export const otherColour = "#8A8A90";

/** The colour of links to `destination`, by its place among the shown non-component screens. */
export function colourFor(destination: string | undefined, order: string[]): string {
  const i = destination === undefined ? -1 : order.indexOf(destination);
  return i < 0 ? otherColour : linkColours[i % linkColours.length];
}

export type Focus = "mine" | "idle" | "faded";

export const focusStyles: Record<Focus, { opacity: number; width: number }> = {
  mine: { opacity: 1, width: 2 },
  idle: { opacity: 0.5, width: 1.25 },
  faded: { opacity: 0.15, width: 1.25 },
};

const focusRank: Record<Focus, number> = { faded: 0, idle: 1, mine: 2 };

/** Mine when the link leads to a selected screen or starts at or inside the selection; idle with
 *  nothing selected; faded otherwise. */
export function focusOf(hotspot: string, destination: string, selection: string[], inside: (id: string, of: string) => boolean): Focus {
  if (selection.length === 0) return "idle";
  if (selection.includes(destination)) return "mine";
  return selection.some((s) => inside(hotspot, s)) ? "mine" : "faded";
}

/** One link per route (the more focused one stays), drawn faded first and mine last. */
export function drawOrder<T extends { path: string; focus: Focus }>(links: T[]): T[] {
  const byPath = new Map<string, T>();
  for (const l of links) {
    const had = byPath.get(l.path);
    if (!had || focusRank[l.focus] > focusRank[had.focus]) byPath.set(l.path, l);
  }
  return [...byPath.values()].sort((a, b) => focusRank[a.focus] - focusRank[b.focus]);
}
