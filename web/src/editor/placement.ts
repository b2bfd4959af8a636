// Where a node's position comes from: its own x and y ("free"), its parent's auto layout ("flow"),
// or an instance's component ("locked": only resizable).
import type { DocNode } from "../document/expand";

export type Placement = "free" | "flow" | "locked";

export type LayoutAxis = "horizontal" | "vertical" | null;

// A frame's layout defaults to horizontal, any other node's to none.
export function layoutOf(parent: DocNode | null | undefined): LayoutAxis {
  if (!parent) return null;
  const layout = typeof parent.layout === "string" ? parent.layout : parent.type === "frame" ? "horizontal" : "none";
  return layout === "horizontal" || layout === "vertical" ? layout : null;
}

export const isAbsolute = (n: DocNode | null | undefined): boolean => n?.layoutPosition === "absolute";

// parent null: the node is a child of the page.
export function placementOf(id: string, node: DocNode | null | undefined, parent: DocNode | null): Placement {
  if (id.includes("/")) return "locked";
  if (parent === null || isAbsolute(node) || layoutOf(parent) === null) return "free";
  return "flow";
}
