// Selecting neighbours in the page tree: siblings, first child, parent, next and previous sibling.
import type { DocNode } from "../document/expand";
import { childrenOf, positionIndex } from "./positions";

const withId = (list: DocNode[]): string[] =>
  list.filter((n) => n && typeof n.id === "string" && n.id !== "").map((n) => n.id as string);

export type Neighbour = "siblings" | "child" | "parent" | "next" | "previous";

// The new selection, or null when the command has nothing to select.
export function neighbours(page: DocNode[], selection: string[], which: Neighbour): string[] | null {
  const pos = positionIndex(page);
  const first = selection.find((id) => pos.has(id));
  const p = first ? pos.get(first)! : undefined;
  switch (which) {
    case "siblings": {
      const ids = withId(p ? childrenOf(page, p.parent) : page);
      return ids.length ? ids : null;
    }
    case "child": {
      if (!p) return null;
      const ids = withId(childrenOf(page, p.node));
      return ids.length ? [ids[0]] : null;
    }
    case "parent":
      return p && p.parent ? [p.parentId] : null;
    case "next":
    case "previous": {
      if (!p) return null;
      const ids = withId(childrenOf(page, p.parent));
      const at = ids.indexOf(first!);
      const step = which === "next" ? 1 : -1;
      return [ids[(at + step + ids.length) % ids.length]];
    }
  }
}
