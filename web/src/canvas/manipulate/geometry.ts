// Small rectangle helpers of the gestures.
import type { Rect } from "../../geometry/viewport";

export interface Line {
  x1: number;
  y1: number;
  x2: number;
  y2: number;
}

export const moved = (r: Rect, dx: number, dy: number): Rect => ({ ...r, x: r.x + dx, y: r.y + dy });

export const contains = (r: Rect, p: { x: number; y: number }): boolean =>
  p.x >= r.x && p.y >= r.y && p.x <= r.x + r.width && p.y <= r.y + r.height;

export const centreOf = (r: Rect, axis: "x" | "y"): number => (axis === "x" ? r.x + r.width / 2 : r.y + r.height / 2);
