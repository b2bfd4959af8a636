// Where a new layer goes: the container under a point, and the insert operation that puts a
// canvas rectangle into it. The drawing tools and the imports share these.
import type { EditOp } from "../daemon/types";
import type { DocNode } from "../document/expand";
import type { TreeIndex } from "./tree";
import type { Point, Rect } from "../geometry/viewport";

export const pageParent = "document";

const contains = (b: Rect, p: Point) => p.x >= b.x && p.x <= b.x + b.width && p.y >= b.y && p.y <= b.y + b.height;

// The smallest frame or group (not inside an instance) whose box holds the point, a later one
// winning ties; else the page.
export function dropParent(ix: TreeIndex | null, boxOf: (id: string) => Rect | undefined, p: Point): string {
  if (!ix) return pageParent;
  let best: string = pageParent;
  let bestArea = Infinity;
  for (const [id, node] of ix.node) {
    if (id.includes("/") || (node.type !== "frame" && node.type !== "group")) continue;
    const b = boxOf(id);
    if (!b || !contains(b, p)) continue;
    const area = b.width * b.height;
    if (area <= bestArea) {
      best = id;
      bestArea = area;
    }
  }
  return best;
}

// A frame without a layout lays out in a row; every other container places by position.
export function layoutAxis(node: DocNode | undefined): "x" | "y" | null {
  if (!node) return null;
  const layout = typeof node.layout === "string" && node.layout !== "" ? node.layout : node.type === "frame" ? "horizontal" : "none";
  if (layout === "horizontal") return "x";
  if (layout === "vertical") return "y";
  return null;
}

const centre = (r: Rect, axis: "x" | "y") => (axis === "x" ? r.x + r.width / 2 : r.y + r.height / 2);

// The insert operations for nodes with canvas rectangles under one parent. Several rectangles
// into one auto layout take consecutive indexes from the first one's place.
export function insertOps(
  ix: TreeIndex | null,
  boxOf: (id: string) => Rect | undefined,
  parent: string,
  items: { node: Record<string, unknown>; rect: Rect }[],
): EditOp[] {
  if (parent === pageParent || !ix) {
    return items.map(({ node, rect }) => ({
      op: "insert", parent: pageParent, node: { ...node, x: Math.round(rect.x), y: Math.round(rect.y) },
    }));
  }
  const p = ix.node.get(parent);
  const axis = layoutAxis(p);
  if (axis) {
    const kids = Array.isArray(p?.children) ? p.children : [];
    let next: number | null = null;
    return items.map(({ node, rect }) => {
      if (next === null) {
        const at = centre(rect, axis);
        const i = kids.findIndex((c) => {
          if (!c || c.layoutPosition === "absolute") return false;
          const b = boxOf(c.id);
          return b !== undefined && centre(b, axis) >= at;
        });
        next = i >= 0 ? i : kids.length;
      }
      return { op: "insert", parent, index: next++, node: { ...node } };
    });
  }
  const pb = boxOf(parent) ?? { x: 0, y: 0, width: 0, height: 0 };
  return items.map(({ node, rect }) => ({
    op: "insert", parent, node: { ...node, x: Math.round(rect.x - pb.x), y: Math.round(rect.y - pb.y) },
  }));
}
