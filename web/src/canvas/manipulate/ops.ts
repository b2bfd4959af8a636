// The edit operations a finished move sends.
import type { EditOp } from "../../daemon/types";
import type { Rect } from "../../geometry/viewport";

export interface MovedNode {
  id: string;
  x: number; // its x and y as the document holds them
  y: number;
}

// Each node moved by the rounded movement; a coordinate whose rounded change is 0 is left out.
export function moveByOps(nodes: MovedNode[], dx: number, dy: number): EditOp[] {
  const rx = Math.round(dx);
  const ry = Math.round(dy);
  const out: EditOp[] = [];
  for (const n of nodes) {
    const props: Record<string, number> = {};
    if (rx !== 0) props.x = Math.round(n.x + rx);
    if (ry !== 0) props.y = Math.round(n.y + ry);
    if (Object.keys(props).length > 0) out.push({ op: "update", id: n.id, props });
  }
  return out;
}

// A drop into another parent: with an index into an auto layout, else followed by the position
// relative to the new parent's box (absolute on the page).
export function dropOps(id: string, parent: string | "page", index: number | null, box: Rect, parentBox: Rect | null): EditOp[] {
  const target = parent === "page" ? "document" : parent;
  if (index !== null) return [{ op: "move", id, parent: target, index }];
  const ox = parent === "page" || !parentBox ? 0 : parentBox.x;
  const oy = parent === "page" || !parentBox ? 0 : parentBox.y;
  return [
    { op: "move", id, parent: target },
    { op: "update", id, props: { x: Math.round(box.x - ox), y: Math.round(box.y - oy) } },
  ];
}

// A flow child moved to another place in its parent; nothing when the place is the same.
export function reorderOps(id: string, parent: string, from: number, to: number): EditOp[] {
  return from === to ? [] : [{ op: "move", id, parent, index: to }];
}
