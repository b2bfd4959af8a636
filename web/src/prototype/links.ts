// What the link layer draws, worked out from the screens' render records: the links with their
// focus and colour, after-delay badges, hotspot outlines, Back and Close badges, flow badges and
// fold lines. Coordinates are canvas units times the zoom; the layer adds the view's offset, so a
// pan moves one transform and recomputes nothing. Pure.
import type { TreeIndex } from "../editor/tree";
import type { Rect } from "../geometry/viewport";
import { screenView } from "./device";
import { delayBadgeText, hasDestination, readReaction, readReactions, type Reaction } from "./reactions";
import { arrowPath, colourFor, drawOrder, focusOf, focusStyles, otherColour, route, routePath, type Focus } from "./routes";
import { isObject } from "../util/isObject";

export interface Hotspot {
  id: string;
  box: Rect;
  reactions: Reaction[];
}

/** The prototype members of one render record. */
export interface ScreenData {
  hotspots: Hotspot[];
  afterDelay: Reaction | null;
  flowStart: string | null;
}

const rectOf = (v: unknown): Rect | null => {
  if (!isObject(v)) return null;
  const { x, y, width, height } = v;
  return [x, y, width, height].every((n) => typeof n === "number" && Number.isFinite(n))
    ? { x: x as number, y: y as number, width: width as number, height: height as number }
    : null;
};

export function screenData(r: { hotspots?: unknown[]; afterDelay?: unknown; flowStart?: unknown }): ScreenData {
  const hotspots: Hotspot[] = [];
  for (const h of r.hotspots ?? []) {
    if (!isObject(h) || typeof h.id !== "string") continue;
    const box = rectOf(h.box);
    if (box) hotspots.push({ id: h.id, box, reactions: readReactions(h.reactions) });
  }
  const after = isObject(r.afterDelay) ? readReaction(r.afterDelay.reaction) : null;
  return { hotspots, afterDelay: after, flowStart: typeof r.flowStart === "string" && r.flowStart !== "" ? r.flowStart : null };
}

export interface ShownScreen {
  id: string;
  component: boolean;
  box: Rect;
  data: ScreenData | null;
}

// The screens as they stand while layers are dragged: a moving screen, and every hotspot that is
// or lies in a moving layer, shifted by the drag.
export function movedScreens(screens: ShownScreen[], moving: { ids: string[]; dx: number; dy: number } | null,
  movesWith: (id: string) => boolean): ShownScreen[] {
  if (!moving || (moving.dx === 0 && moving.dy === 0)) return screens;
  const shift = (r: Rect): Rect => ({ ...r, x: r.x + moving.dx, y: r.y + moving.dy });
  return screens.map((s) => {
    const whole = movesWith(s.id);
    const hotspots = s.data?.hotspots.map((h) => (whole || movesWith(h.id) ? { ...h, box: shift(h.box) } : h));
    if (!whole && !hotspots?.some((h, i) => h !== s.data?.hotspots[i])) return s;
    return { ...s, box: whole ? shift(s.box) : s.box, data: s.data && hotspots ? { ...s.data, hotspots } : s.data };
  });
}

export interface LayerInput {
  /** The page's screens and components with a box, in page order. */
  screens: ShownScreen[];
  selection: string[];
  hovered: string | null;
  zoom: number;
  /** True when `id` is `of` or lies inside it. */
  inside(id: string, of: string): boolean;
  /** The link being dragged, left out of the drawing. */
  dragged?: { hotspot: string; destination: string } | null;
}

export interface DrawnLink {
  hotspot: string;
  destination: string;
  path: string;
  arrow: string;
  dot: { x: number; y: number };
  colour: string;
  focus: Focus;
  opacity: number;
  width: number;
}

export interface DelayBadge {
  screen: string;
  text: string;
  x: number;
  y: number;
  /** Grey and at the screen's right edge for Back and Close; else at the start of a dashed route. */
  colour: string;
  route: { path: string; arrow: string } | null;
}

export interface Outline {
  id: string;
  rect: Rect;
  colour: string;
  width: number;
}

export interface ActionBadge {
  id: string;
  text: "Back" | "Close";
  x: number;
  y: number;
}

export interface FlowBadge {
  screen: string;
  name: string;
  x: number;
  y: number;
}

export interface FoldLine {
  screen: string;
  x1: number;
  x2: number;
  y: number;
  label: string;
}

export interface LayerModel {
  links: DrawnLink[];
  delays: DelayBadge[];
  outlines: Outline[];
  actions: ActionBadge[];
  flows: FlowBadge[];
  folds: FoldLine[];
  /** Screens with a box in the drawing's units, by id (targets of drags). */
  boxes: Map<string, Rect>;
  /** The shown non-component screens' order, which picks link colours. */
  order: string[];
}

/** True when `id` is `of` or lies inside it (an instance path lies inside its instance and that
 *  instance's ancestors). */
export function insideOf(ix: Pick<TreeIndex, "parent"> | null, id: string, of: string): boolean {
  if (id === of || id.startsWith(of + "/")) return true;
  if (!ix || of.includes("/")) return false;
  for (let p = ix.parent.get(id.split("/")[0]); p; p = ix.parent.get(p)) if (p === of) return true;
  return false;
}

export const scaled = (r: Rect, zoom: number): Rect => ({ x: r.x * zoom, y: r.y * zoom, width: r.width * zoom, height: r.height * zoom });

const headOf = (id: string) => id.split("/")[0];

/** The screens drawn: every screen with a box, and a component only while it holds the selection. */
export function shownScreens(input: Pick<LayerInput, "screens" | "selection" | "inside">): ShownScreen[] {
  return input.screens.filter((s) => !s.component || input.selection.some((sel) => input.inside(sel, s.id)));
}

export function layerModel(input: LayerInput): LayerModel {
  const { zoom, selection } = input;
  const shown = shownScreens(input);
  const order = shown.filter((s) => !s.component).map((s) => s.id);
  const boxes = new Map<string, Rect>();
  for (const s of input.screens) if (!s.component) boxes.set(s.id, scaled(s.box, zoom));

  const links: DrawnLink[] = [];
  const delays: DelayBadge[] = [];
  const outlines: Outline[] = [];
  const actions: ActionBadge[] = [];
  const flows: FlowBadge[] = [];
  const folds: FoldLine[] = [];
  const holders = new Set([...selection, ...(input.hovered ? [input.hovered] : [])].map(headOf));

  for (const s of shown) {
    const box = scaled(s.box, zoom);
    const data = s.data;
    for (const h of data?.hotspots ?? []) {
      const from = scaled(h.box, zoom);
      let firstDest: string | undefined;
      let ownFocus: Focus = selection.length === 0 ? "idle" : selection.some((sel) => input.inside(h.id, sel)) ? "mine" : "faded";
      for (const r of h.reactions) {
        if (r.action === "back" || r.action === "close") {
          if (!actions.some((a) => a.id === h.id && a.text === (r.action === "back" ? "Back" : "Close"))) {
            actions.push({ id: h.id, text: r.action === "back" ? "Back" : "Close", x: from.x + from.width, y: from.y + from.height });
          }
          continue;
        }
        if (!hasDestination(r.action) || r.destination === undefined) continue;
        if (r.action === "navigate" && firstDest === undefined) firstDest = r.destination;
        const to = boxes.get(r.destination);
        if (!to) continue;
        if (input.dragged && input.dragged.hotspot === h.id && input.dragged.destination === r.destination) continue;
        const rt = route(from, to);
        const focus = focusOf(h.id, r.destination, selection, input.inside);
        if (focus === "mine") ownFocus = "mine";
        links.push({
          hotspot: h.id, destination: r.destination, path: routePath(rt), arrow: arrowPath(rt.end, rt.heading), dot: rt.start,
          colour: colourFor(r.destination, order), focus, ...focusStyles[focus],
        });
      }
      if (holders.has(s.id)) {
        outlines.push({ id: h.id, rect: from, colour: firstDest !== undefined ? colourFor(firstDest, order) : otherColour, width: ownFocus === "mine" ? 2 : 1.25 });
      }
    }
    const after = data?.afterDelay;
    if (after) {
      const text = delayBadgeText(after);
      const to = after.destination !== undefined && hasDestination(after.action) ? boxes.get(after.destination) : undefined;
      if (after.action === "back" || after.action === "close" || !to) {
        delays.push({ screen: s.id, text, x: box.x + box.width, y: box.y, colour: otherColour, route: null });
      } else {
        const rt = route(box, to);
        delays.push({
          screen: s.id, text, x: rt.start.x, y: rt.start.y, colour: colourFor(after.destination, order),
          route: { path: routePath(rt), arrow: arrowPath(rt.end, rt.heading) },
        });
      }
    }
    if (data?.flowStart) flows.push({ screen: s.id, name: data.flowStart, x: box.x, y: box.y });
    const view = screenView(s.box.width, s.box.height);
    if (view.scrolls) {
      const y = (s.box.y + view.viewport.height) * zoom;
      folds.push({ screen: s.id, x1: box.x, x2: box.x + box.width, y, label: String(view.viewport.height) });
    }
  }
  return { links: drawOrder(links), delays, outlines, actions, flows, folds, boxes, order };
}
