// Turning a layer by dragging just outside one of its corners: the angle follows the pointer
// around the box's centre, Shift steps it by 15°, and the finish writes the rotation (none at 0).
import type { EditOp } from "../../daemon/types";
import type { Point, Rect } from "../../geometry/viewport";
import { round2 } from "./constraints";

export const rotationSnap = 15;

// Into (−180, 180].
export function normaliseAngle(a: number): number {
  let r = a % 360;
  if (r <= -180) r += 360;
  if (r > 180) r -= 360;
  return r + 0; // no −0
}

// The pointer's angle around a centre, in degrees, clockwise on screen.
export const pointerAngle = (c: Point, p: Point): number => (Math.atan2(p.y - c.y, p.x - c.x) * 180) / Math.PI;

export interface TurnState {
  id: string;
  centre: Point;
  base: number; // the rotation at the press, normalised
  from: number; // the pointer's angle at the press
  angle: number; // the current rotation
}

export function startTurn(id: string, box: Rect, rotation: unknown, pointer: Point): TurnState {
  const centre = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  const base = normaliseAngle(typeof rotation === "number" && Number.isFinite(rotation) ? rotation : 0);
  return { id, centre, base, from: pointerAngle(centre, pointer), angle: base };
}

// The rotation for a pointer position: base + the pointer's turn since the press, normalised,
// rounded to 15° with Shift, then to 0.01.
export function turnTo(t: TurnState, pointer: Point, shift: boolean): number {
  let a = normaliseAngle(t.base + pointerAngle(t.centre, pointer) - t.from);
  if (shift) a = normaliseAngle(Math.round(a / rotationSnap) * rotationSnap);
  t.angle = normaliseAngle(round2(a));
  return t.angle;
}

export function turnOps(t: TurnState): EditOp[] {
  if (t.angle === t.base) return [];
  return [{ op: "update", id: t.id, props: { rotation: t.angle === 0 ? null : t.angle } }];
}

export const angleBadge = (angle: number): string => `${round2(angle)}°`;
