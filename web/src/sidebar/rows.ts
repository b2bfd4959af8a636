// The rows of the layers tree, built from the page tree: each level listed last child first (the
// top-most layer at the top), children only under expanded rows; with a search text, a flat list of
// every layer whose label holds the text in any letter case.
import type { DocNode } from "../document/expand";

export interface LayerRow {
  id: string;
  label: string;
  type: string;
  depth: number;
  hasChildren: boolean;
  hidden: boolean;
  locked: boolean;
  reusable: boolean;
  // Boolean operation of a boolean node, for its icon.
  operation?: string;
  parentId: string; // "document" for the page
  index: number; // among the parent's children
}

const hasId = (n: unknown): n is DocNode =>
  typeof n === "object" && n !== null && typeof (n as DocNode).id === "string" && (n as DocNode).id !== "";
const kids = (n: DocNode): unknown[] => (Array.isArray(n.children) ? n.children : []);
const text = (v: unknown): string | undefined => (typeof v === "string" && v !== "" ? v : undefined);

export const labelOf = (n: DocNode): string => text(n.name) ?? text(n.type) ?? "node";

function rowOf(n: DocNode, depth: number, parentId: string, index: number): LayerRow {
  const row: LayerRow = {
    id: n.id,
    label: labelOf(n),
    type: text(n.type) ?? "node",
    depth,
    hasChildren: kids(n).some(hasId),
    hidden: n.enabled === false,
    locked: n.locked === true,
    reusable: n.reusable === true,
    parentId,
    index,
  };
  if (row.type === "boolean" && typeof n.operation === "string") row.operation = n.operation;
  return row;
}

// Walks the page last child first, parents before their children; `into` says whether to go below a node.
function walk(page: unknown[], visit: (row: LayerRow, node: DocNode) => boolean): void {
  const level = (list: unknown[], depth: number, parentId: string) => {
    for (let i = list.length - 1; i >= 0; i--) {
      const n = list[i];
      if (!hasId(n)) continue;
      const row = rowOf(n, depth, parentId, i);
      if (visit(row, n) && row.hasChildren) level(kids(n), depth + 1, n.id);
    }
  };
  level(page, 0, "document");
}

export function layerRows(page: unknown[], expanded: ReadonlySet<string>, search = ""): LayerRow[] {
  const out: LayerRow[] = [];
  const needle = search.trim().toLowerCase();
  if (needle === "") {
    walk(page, (row) => {
      out.push(row);
      return expanded.has(row.id);
    });
    return out;
  }
  walk(page, (row) => {
    if (row.label.toLowerCase().includes(needle)) out.push({ ...row, depth: 0 });
    return true;
  });
  return out;
}

// The ids of a node's ancestors in the page tree, top-level first; empty for a top-level node or an
// id the page does not hold. An instance path counts from its first id.
export function ancestorsOf(page: unknown[], id: string): string[] {
  const target = id.split("/")[0];
  const chain: string[] = [];
  const find = (list: unknown[]): boolean => {
    for (const n of list) {
      if (!hasId(n)) continue;
      if (n.id === target) return true;
      chain.push(n.id);
      if (find(kids(n))) return true;
      chain.pop();
    }
    return false;
  };
  return find(page) ? chain : [];
}

// Where the focus goes once the rows `deleted` are gone: the next row at the same or a shallower
// depth than the row the command came from, else the nearest row above that survives.
export function focusAfterDelete(rows: LayerRow[], from: string, deleted: ReadonlySet<string>): string | null {
  const at = rows.findIndex((r) => r.id === from);
  if (at < 0) return null;
  // A row below a deleted one goes with it.
  const gone = new Set<number>();
  let cut = -1;
  rows.forEach((r, i) => {
    if (cut >= 0 && r.depth > cut) gone.add(i);
    else {
      cut = deleted.has(r.id) ? r.depth : -1;
      if (cut >= 0) gone.add(i);
    }
  });
  const depth = rows[at].depth;
  for (let i = at + 1; i < rows.length; i++) {
    if (gone.has(i)) continue;
    if (rows[i].depth <= depth) return rows[i].id;
  }
  for (let i = at - 1; i >= 0; i--) if (!gone.has(i)) return rows[i].id;
  return null;
}

export const indentOf = (depth: number): number => 4 + 14 * depth;
