// Rounding corners by dragging the handles inside them: the pointer, turned back into the
// node's frame, gives a radius up to half the shorter side; Alt changes one corner only.
import type { EditOp } from "../../daemon/types";
import type { Point, Rect } from "../../geometry/viewport";
import { turnVector } from "./resize";

export type Corner = "nw" | "ne" | "se" | "sw";
// The order the document writes four radii in: top-left, top-right, bottom-right, bottom-left.
export const corners: Corner[] = ["nw", "ne", "se", "sw"];
export type Radii = [number, number, number, number];

const num = (v: unknown): number => (typeof v === "number" && Number.isFinite(v) ? v : 0);

// A node's four radii from its cornerRadius: one number for all, or a list (one value for all,
// two or three as CSS spreads them, four in corner order). Anything else is square.
export function radiiOf(value: unknown): Radii {
  if (typeof value === "number") return [num(value), num(value), num(value), num(value)];
  if (!Array.isArray(value) || value.length === 0) return [0, 0, 0, 0];
  const v = value.map(num);
  switch (v.length) {
    case 1:
      return [v[0], v[0], v[0], v[0]];
    case 2:
      return [v[0], v[1], v[0], v[1]];
    case 3:
      return [v[0], v[1], v[2], v[1]];
    default:
      return [v[0], v[1], v[2], v[3]];
  }
}

// The radius the pointer asks for at a corner of a (possibly turned) box.
export function radiusAt(box: Rect, rotation: number, corner: Corner, pointer: Point): number {
  const c = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  const v = turnVector({ x: pointer.x - c.x, y: pointer.y - c.y }, -rotation);
  const p = { x: c.x + v.x, y: c.y + v.y };
  const west = corner.endsWith("w");
  const north = corner.startsWith("n");
  const cx = west ? box.x : box.x + box.width;
  const cy = north ? box.y : box.y + box.height;
  const sx = west ? 1 : -1;
  const sy = north ? 1 : -1;
  const half = Math.min(box.width, box.height) / 2;
  const r = ((p.x - cx) * sx + (p.y - cy) * sy) / 2;
  return Math.round(Math.min(Math.max(r, 0), half)) + 0;
}

export interface RadiusState {
  id: string;
  box: Rect;
  rotation: number;
  corner: Corner;
  start: Radii;
  radii: Radii;
}

export function startRadius(id: string, box: Rect, rotation: unknown, corner: Corner, cornerRadius: unknown): RadiusState {
  const start = radiiOf(cornerRadius);
  return { id, box, rotation: typeof rotation === "number" ? rotation : 0, corner, start, radii: [...start] };
}

// Alt changes only the dragged corner; otherwise all four take the value. Returns the value.
export function roundTo(s: RadiusState, pointer: Point, alt: boolean): number {
  const r = radiusAt(s.box, s.rotation, s.corner, pointer);
  const i = corners.indexOf(s.corner);
  s.radii = alt ? (s.start.map((v, k) => (k === i ? r : v)) as Radii) : [r, r, r, r];
  return r;
}

// One value when all four are equal (null when 0), else the list of four.
export function radiusValue(r: Radii): number | null | Radii {
  if (r.every((v) => v === r[0])) return r[0] === 0 ? null : r[0];
  return [...r];
}

export function radiusOps(s: RadiusState): EditOp[] {
  if (s.radii.every((v, i) => v === s.start[i])) return [];
  return [{ op: "update", id: s.id, props: { cornerRadius: radiusValue(s.radii) } }];
}

export const radiusBadge = (r: number): string => `Radius ${r}`;
