// The pen: anchors placed by presses (dragging gives the last one symmetric handles), closed by a
// press on the first anchor, and written as one path node relative to its bounding box.
import type { EditOp } from "../../daemon/types";
import { insertOps } from "../../editor/insert";
import type { Point } from "../../geometry/viewport";
import { baseNames, defaultName } from "../../editor/names";
import { pathBounds, writePath, type Anchor } from "./pathData";
import { inkUnder, lineEnd, type PageContext } from "./shapes";

export const closeDistance = 8; // screen px
export const handleThreshold = 2; // screen px

export interface PenState {
  anchors: Anchor[];
  // The drop parent chosen at the first anchor.
  parent: string;
}

export type PenPress =
  | { kind: "started" | "added"; state: PenState }
  | { kind: "closed"; state: PenState };

const dist = (a: Point, b: Point) => Math.hypot(a.x - b.x, a.y - b.y);

// Whether a press at p would close the path.
export function wouldClose(state: PenState | null, p: Point, zoom: number): boolean {
  return !!state && state.anchors.length > 2 && dist(state.anchors[0], p) * zoom <= closeDistance;
}

// A press: the first starts the path under `parent`; later ones close it on the first anchor
// (with more than two anchors) or add an anchor (Shift: at a 45° multiple from the last).
export function penPress(state: PenState | null, p: Point, shift: boolean, zoom: number, parent: string): PenPress {
  if (!state || state.anchors.length === 0) return { kind: "started", state: { anchors: [{ x: p.x, y: p.y }], parent } };
  if (wouldClose(state, p, zoom)) return { kind: "closed", state };
  const last = state.anchors[state.anchors.length - 1];
  const at = shift ? lineEnd(last, p, true) : p;
  return { kind: "added", state: { ...state, anchors: [...state.anchors, { x: at.x, y: at.y }] } };
}

// Dragging after a press: from 2 screen px on, the last anchor gets its out handle at the pointer
// and its in handle mirrored through the anchor.
export function penDrag(state: PenState, pointer: Point, zoom: number): PenState {
  const i = state.anchors.length - 1;
  const a = state.anchors[i];
  if (dist(a, pointer) * zoom < handleThreshold) return state;
  const anchors = state.anchors.slice();
  anchors[i] = { x: a.x, y: a.y, out: { x: pointer.x, y: pointer.y }, in: { x: 2 * a.x - pointer.x, y: 2 * a.y - pointer.y } };
  return { ...state, anchors };
}

// Backspace or Delete: the last anchor goes; removing the only one cancels the path (null).
export function penBackspace(state: PenState): PenState | null {
  if (state.anchors.length <= 1) return null;
  return { ...state, anchors: state.anchors.slice(0, -1) };
}

// The rubber band runs from the last anchor to the pointer, or to the first anchor when a press
// there would close the path.
export function rubberBand(state: PenState, pointer: Point, zoom: number): { from: Point; to: Point } | null {
  if (state.anchors.length === 0) return null;
  const last = state.anchors[state.anchors.length - 1];
  return { from: { x: last.x, y: last.y }, to: wouldClose(state, pointer, zoom) ? { x: state.anchors[0].x, y: state.anchors[0].y } : pointer };
}

// The path node of a finished pen path with its canvas box; null with fewer than two anchors.
export function penNode(state: PenState, closed: boolean, name: string, stroke = "#000000") {
  if (state.anchors.length < 2) return null;
  const subpaths = [{ closed, anchors: state.anchors }];
  const box = pathBounds(subpaths)!;
  return {
    node: {
      type: "path", name, geometry: writePath(subpaths, box),
      width: Math.max(1, Math.round(box.width)), height: Math.max(1, Math.round(box.height)),
      stroke, strokeWidth: 1,
    } as Record<string, unknown>,
    rect: box,
  };
}

// The insert of a finished pen path under the parent kept from its first anchor; [] for nothing.
export function penOps(state: PenState, closed: boolean, ctx: PageContext): EditOp[] {
  const made = penNode(state, closed, defaultName(baseNames.pen, ctx.page), inkUnder(state.parent, ctx));
  if (!made) return [];
  return insertOps(ctx.ix, ctx.boxOf, state.parent, [made]);
}
