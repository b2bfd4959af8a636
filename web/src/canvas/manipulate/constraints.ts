// Children that follow their constraints when a frame or boolean changes size: pinned to the end,
// stretched, centred or scaled. Used by the resize gesture (preview and finish) and by the
// properties panel's size fields.
import type { EditOp } from "../../daemon/types";
import type { DocNode } from "../../document/expand";
import type { Rect } from "../../geometry/viewport";
import { isAbsolute, layoutOf } from "../../editor/placement";

export type Constraint = "left" | "right" | "left_right" | "center" | "scale" | "top" | "bottom" | "top_bottom";

export const round2 = (v: number): number => Math.round(v * 100) / 100 + 0;

const num = (v: unknown): number | null => (typeof v === "number" && Number.isFinite(v) ? v : null);
const kidsOf = (n: DocNode): DocNode[] =>
  Array.isArray(n.children) ? n.children.filter((c): c is DocNode => !!c && typeof c === "object" && typeof c.id === "string") : [];

// New start and size along one axis for a parent whose size went from `from` to `to`.
export function follow(constraint: string | undefined, start: number, size: number, from: number, to: number): [number, number] {
  const d = to - from;
  switch (constraint) {
    case "right":
    case "bottom":
      return [start + d, size];
    case "left_right":
    case "top_bottom":
      return [start, Math.max(0, size + d)];
    case "center":
      return [start + d / 2, size];
    case "scale":
      return from === 0 ? [start, size] : [(start * to) / from, (size * to) / from];
    default:
      return [start, size];
  }
}

// Which children follow: those of a boolean, of a container without auto layout, and the
// absolutely placed ones of an auto layout.
function followers(parent: DocNode): DocNode[] {
  const kids = kidsOf(parent);
  if (parent.type === "boolean" || layoutOf(parent) === null) return kids;
  return kids.filter(isAbsolute);
}

export interface ChildChange {
  id: string;
  parentId: string;
  from: Rect; // relative to its parent's box, before
  to: Rect; // relative to its parent's box, after (rounded to 0.01)
  props: Record<string, unknown>;
}

export interface ConstraintQuery {
  node: DocNode; // the resized frame or boolean, as the document holds it
  from: Rect; // its box before
  to: Rect; // its box after
  // Render boxes of the nodes inside, where known; otherwise a child's own x, y, width, height.
  boxOf?(id: string): Rect | undefined;
}

// The changed descendants, parents before children. Instances are left alone: their content
// belongs to their component.
export function followConstraints(q: ConstraintQuery): ChildChange[] {
  const out: ChildChange[] = [];
  walk(q.node, q.from, q.to, q.boxOf, out);
  return out;
}

function walk(parent: DocNode, from: Rect, to: Rect, boxOf: ConstraintQuery["boxOf"], out: ChildChange[]): void {
  if (parent.type === "ref" || (from.width === to.width && from.height === to.height)) return;
  const boolean = parent.type === "boolean";
  for (const child of followers(parent)) {
    const b = boxOf?.(child.id);
    const old: Rect = b
      ? { x: b.x - from.x, y: b.y - from.y, width: b.width, height: b.height }
      : { x: num(child.x) ?? 0, y: num(child.y) ?? 0, width: num(child.width) ?? 0, height: num(child.height) ?? 0 };
    const c = (child.constraints ?? {}) as { horizontal?: string; vertical?: string };
    const [x, width] = follow(boolean ? "scale" : c.horizontal, old.x, old.width, from.width, to.width);
    const [y, height] = follow(boolean ? "scale" : c.vertical, old.y, old.height, from.height, to.height);
    const next: Rect = { x: round2(x), y: round2(y), width: round2(width), height: round2(height) };
    const wChanged = next.width !== round2(old.width);
    const hChanged = next.height !== round2(old.height);
    if (next.x === round2(old.x) && next.y === round2(old.y) && !wChanged && !hChanged) continue;
    const props: Record<string, unknown> = { x: next.x, y: next.y };
    if (child.type !== "boolean") {
      // A size the constraint left alone keeps its hug or fill keyword.
      if (wChanged || typeof child.width === "number") props.width = next.width;
      if (hChanged || typeof child.height === "number") props.height = next.height;
    }
    if (child.type === "text") {
      const growth = child.textGrowth;
      if (wChanged && (growth === undefined || growth === null || growth === "auto")) props.textGrowth = "fixed-width";
      if (hChanged && growth !== "fixed-width-height") props.textGrowth = "fixed-width-height";
    }
    out.push({ id: child.id, parentId: parent.id, from: old, to: next, props });
    if ((wChanged || hChanged) && (child.type === "frame" || child.type === "boolean")) {
      walk(child, { ...old, x: from.x + old.x, y: from.y + old.y }, { ...next, x: to.x + next.x, y: to.y + next.y }, boxOf, out);
    }
  }
}

// The updates a size change of a frame or boolean adds for its children.
export function constraintOps(changes: ChildChange[]): EditOp[] {
  return changes.map((c) => ({ op: "update", id: c.id, props: c.props }));
}

// For the properties panel: the children's updates when a node's size is set from one box to another.
export function childUpdatesForSize(node: DocNode, from: Rect, to: Rect, boxOf?: (id: string) => Rect | undefined): EditOp[] {
  if (node.type !== "frame" && node.type !== "boolean") return [];
  return constraintOps(followConstraints({ node, from, to, boxOf }));
}
