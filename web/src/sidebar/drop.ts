// Where a layer dragged in the tree lands, and the one "move" that puts it there. A drop is refused
// into a node that cannot hold children, a non-shape into a boolean, a node into itself or its own
// descendants, and a place where the node already is.
import type { EditOp } from "../daemon/types";
import type { DocNode } from "../document/expand";
import { positionIndex, type Position } from "../editor/positions";
import type { LayerRow } from "./rows";

export type DropWhere = "above" | "below" | "inside";

export interface DropPlace {
  row: string;
  where: DropWhere;
}

const containers = new Set(["frame", "group", "boolean"]);
const shapes = new Set(["rectangle", "ellipse", "polygon", "path", "boolean"]);

// The place in a row under the pointer, `fraction` being how far down the row the pointer is (0..1):
// inside the middle half of a frame, group or boolean, else the upper or lower half.
export function whereIn(row: LayerRow, fraction: number): DropWhere {
  if (containers.has(row.type) && fraction >= 0.25 && fraction <= 0.75) return "inside";
  return fraction < 0.5 ? "above" : "below";
}

// The drop place at a pointer offset inside the list (rows of equal height); below the last row
// counts as the last row's lower part.
export function placeAt(rows: LayerRow[], offsetY: number, rowHeight: number): DropPlace | null {
  if (rows.length === 0) return null;
  const y = Math.max(0, offsetY);
  const i = Math.floor(y / rowHeight);
  if (i >= rows.length) return { row: rows[rows.length - 1].id, where: "below" };
  return { row: rows[i].id, where: whereIn(rows[i], (y - i * rowHeight) / rowHeight) };
}

export interface DropTarget {
  parent: string; // "document" for the page
  index: number; // as the move sends it
}

export type DropResult = { target: DropTarget; op: EditOp } | { refused: "container" | "boolean" | "cycle" | "unchanged" | "missing" };

// The parent and index for a place, before the dragged node's own removal is accounted for.
function rawTarget(pos: Map<string, Position>, place: DropPlace, expanded: ReadonlySet<string>, rows: LayerRow[]): DropTarget | null {
  const p = pos.get(place.row);
  if (!p) return null;
  const row = rows.find((r) => r.id === place.row);
  const openWithChildren = place.where === "below" && expanded.has(place.row) && (row?.hasChildren ?? false);
  if (place.where === "inside" || openWithChildren) {
    const count = Array.isArray(p.node.children) ? p.node.children.length : 0;
    return { parent: place.row, index: count };
  }
  // Rows run last child first: above a row is the next index, below it the row's own.
  return { parent: p.parentId, index: place.where === "above" ? p.index + 1 : p.index };
}

export function dropMove(
  page: DocNode[],
  rows: LayerRow[],
  expanded: ReadonlySet<string>,
  dragged: string,
  place: DropPlace,
  pos: Map<string, Position> = positionIndex(page),
): DropResult {
  const from = pos.get(dragged);
  const raw = from ? rawTarget(pos, place, expanded, rows) : null;
  if (!from || !raw) return { refused: "missing" };
  if (raw.parent !== "document") {
    const parent = pos.get(raw.parent)!.node;
    if (!containers.has(String(parent.type))) return { refused: "container" };
    if (parent.type === "boolean" && !shapes.has(String(from.node.type))) return { refused: "boolean" };
    for (let cur: string | undefined = raw.parent; cur && cur !== "document"; cur = pos.get(cur)?.parentId) {
      if (cur === dragged) return { refused: "cycle" };
    }
  }
  let index = raw.index;
  // Within one parent, the node's own place closes up when it leaves: moving down lowers the index.
  if (raw.parent === from.parentId && from.index < index) index -= 1;
  if (raw.parent === from.parentId && index === from.index) return { refused: "unchanged" };
  return { target: { parent: raw.parent, index }, op: { op: "move", id: dragged, parent: raw.parent, index } };
}
