// The page tree as the canvas sees it: document-order ranks, parents, locked and hidden ids.
import type { DocNode } from "../document/expand";

export interface TreeIndex {
  rank: Map<string, number>;
  parent: Map<string, string | null>;
  node: Map<string, DocNode>;
  locked: Set<string>;
  topLevel: string[];
}

const kids = (n: DocNode): DocNode[] => (Array.isArray(n.children) ? n.children : []);

// Walks the top-level nodes of a page (the tree's children) depth first, parents before children.
export function indexTree(topLevel: DocNode[]): TreeIndex {
  const rank = new Map<string, number>();
  const parent = new Map<string, string | null>();
  const node = new Map<string, DocNode>();
  const locked = new Set<string>();
  let next = 0;
  const walk = (n: DocNode, up: string | null, lockedAbove: boolean) => {
    if (!n || typeof n.id !== "string") return;
    rank.set(n.id, next++);
    parent.set(n.id, up);
    node.set(n.id, n);
    const isLocked = lockedAbove || n.locked === true;
    if (isLocked) locked.add(n.id);
    for (const c of kids(n)) walk(c, n.id, isLocked);
  };
  for (const n of topLevel) walk(n, null, false);
  return { rank, parent, node, locked, topLevel: topLevel.filter((n) => n && typeof n.id === "string").map((n) => n.id) };
}

const segments = (id: string): string[] => id.split("/");

// An instance path a/b/c ranks as a plus (segments − 1)/1000.
export function rankOf(ix: TreeIndex, id: string): number {
  const direct = ix.rank.get(id);
  if (direct !== undefined) return direct;
  const segs = segments(id);
  const head = ix.rank.get(segs[0]);
  if (head === undefined) return -1;
  return head + (segs.length - 1) / 1000;
}

export function isLocked(ix: TreeIndex, id: string): boolean {
  return segments(id).some((s) => ix.locked.has(s));
}

export function isHidden(ix: TreeIndex, id: string): boolean {
  return ix.node.get(id)?.enabled === false;
}

// Ancestors of an id from its top-level node down to the id itself.
export function chainOf(ix: TreeIndex, id: string): string[] {
  if (ix.node.has(id)) {
    const chain: string[] = [];
    for (let cur: string | null | undefined = id; cur; cur = ix.parent.get(cur)) chain.unshift(cur);
    return chain;
  }
  const segs = segments(id);
  if (segs.length > 1 && ix.node.has(segs[0])) {
    const chain = chainOf(ix, segs[0]);
    for (let i = 2; i <= segs.length; i++) chain.push(segs.slice(0, i).join("/"));
    return chain;
  }
  return [id];
}

export function topLevelOf(ix: TreeIndex, id: string): string {
  return chainOf(ix, id)[0];
}

export function childIds(ix: TreeIndex, id: string | null): string[] {
  if (id === null) return ix.topLevel;
  return kids(ix.node.get(id) ?? { id }).map((c) => c.id);
}
