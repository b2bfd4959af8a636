// Where a dragged layer would land: the frame under the pointer that receives it, and the place
// among an auto layout's children where it goes.
import type { Rect } from "../../geometry/viewport";
import { centreOf, contains, type Line } from "./geometry";

export interface FrameCandidate {
  id: string;
  box: Rect;
}

export interface DropQuery {
  pointer: { x: number; y: number };
  size: { width: number; height: number }; // of the dragged node
  parentId: string | null; // null: the page
  flow: boolean;
  parentBox: Rect | null;
  frames: FrameCandidate[];
  // The node itself or a node inside it: never a target.
  within(id: string): boolean;
  free: boolean; // no size rule: any frame may receive the drop
}

// "page" when the pointer is over no frame that takes the node and the node is not already a
// child of the page; null when the node stays in its parent.
export function dropTarget(q: DropQuery): string | "page" | null {
  if (q.flow && q.parentBox && contains(q.parentBox, q.pointer)) return null;
  let best: FrameCandidate | null = null;
  for (const f of q.frames) {
    if (!contains(f.box, q.pointer) || q.within(f.id)) continue;
    const fits = q.free || f.id === q.parentId || (f.box.width >= q.size.width && f.box.height >= q.size.height);
    if (!fits) continue;
    if (!best || f.box.width * f.box.height < best.box.width * best.box.height) best = f;
  }
  const target = best ? best.id : "page";
  const current = q.parentId ?? "page";
  return target === current ? null : target;
}

export interface Child {
  id: string;
  box: Rect | undefined;
  absolute: boolean;
}

// The index (among the children without the dragged node, as a move counts it) before the first
// laid-out child whose centre along the axis is at or past the dragged box's centre.
export function insertionIndex(children: Child[], dragged: Rect, axis: "x" | "y", self?: string): number {
  const list = children.filter((c) => c.id !== self);
  const mid = centreOf(dragged, axis);
  for (let i = 0; i < list.length; i++) {
    const c = list[i];
    if (c.absolute || !c.box) continue;
    if (centreOf(c.box, axis) >= mid) return i;
  }
  return list.length;
}

// The line that shows the insertion point: across the parent, between the laid-out children
// either side of the index.
export function insertionLine(children: Child[], index: number, parent: Rect, axis: "x" | "y", self?: string): Line {
  const all = children.filter((c) => c.id !== self);
  const next = all.slice(index).find((c) => !c.absolute && c.box)?.box;
  const prev = [...all.slice(0, index)].reverse().find((c) => !c.absolute && c.box)?.box;
  const s = (r: Rect) => (axis === "x" ? r.x : r.y);
  const e = (r: Rect) => s(r) + (axis === "x" ? r.width : r.height);
  let at: number;
  if (prev && next) at = (e(prev) + s(next)) / 2;
  else if (next) at = s(next);
  else if (prev) at = e(prev);
  else at = axis === "x" ? parent.x + parent.width / 2 : parent.y + parent.height / 2;
  return axis === "x"
    ? { x1: at, y1: parent.y, x2: at, y2: parent.y + parent.height }
    : { x1: parent.x, y1: at, x2: parent.x + parent.width, y2: at };
}
