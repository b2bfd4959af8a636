// Where a node sits in the page tree: its parent and its index among the parent's children.
// Instance paths (ids joined by "/") have no position of their own.
import type { DocNode } from "../document/expand";

export const pageParent = "document";

export interface Position {
  node: DocNode;
  parent: DocNode | null; // null: the page
  parentId: string; // "document" for the page
  index: number;
}

const kids = (n: DocNode | null | undefined): DocNode[] => (n && Array.isArray(n.children) ? n.children : []);

// Every node with an id, by id, with its position. Built once per command.
export function positionIndex(page: DocNode[]): Map<string, Position> {
  const out = new Map<string, Position>();
  const walk = (list: DocNode[], parent: DocNode | null) => {
    list.forEach((node, index) => {
      if (!node || typeof node !== "object") return;
      if (typeof node.id === "string" && node.id !== "") {
        out.set(node.id, { node, parent, parentId: parent ? (parent.id as string) : pageParent, index });
      }
      // Children of a node without an id cannot be named by the edit routes.
      if (typeof node.id === "string" && node.id !== "") walk(kids(node), node);
    });
  };
  walk(page, null);
  return out;
}

export const childrenOf = (page: DocNode[], parent: DocNode | null): DocNode[] => (parent ? kids(parent) : page);

// The positions of all ids sorted by index when they share one parent; null otherwise (a missing
// id or an instance path breaks the sharing too).
export function sharedPositions(pos: Map<string, Position>, ids: string[]): Position[] | null {
  if (ids.length === 0) return null;
  const list: Position[] = [];
  for (const id of ids) {
    const p = pos.get(id);
    if (!p) return null;
    list.push(p);
  }
  if (list.some((p) => p.parentId !== list[0].parentId)) return null;
  return list.sort((a, b) => a.index - b.index);
}
