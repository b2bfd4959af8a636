// The edits of the pages panel and what it shows beside each page: adding, duplicating, deleting,
// reordering, which entries a page's menu allows, and the agents that worked on other pages.
import type { EditOp } from "../daemon/types";
import { newPageName, type PageInfo } from "../document/pages";

export const pageRefusals = {
  lastPage: "A document keeps one page",
  implicit: "Add a page first",
} as const;

export const addPageOps = (pages: PageInfo[]): EditOp[] => [
  { op: "insert", parent: "document", node: { type: "page", name: newPageName(pages), children: [] } },
];

// Pages sit among the document's children, which may hold other nodes too.
export function rootIndexOf(root: Record<string, unknown> | undefined, page: PageInfo): number {
  const list = Array.isArray(root?.children) ? (root.children as unknown[]) : [];
  const at = list.indexOf(page.node);
  return at >= 0 ? at : list.findIndex((c) => (c as { id?: unknown } | null)?.id === page.id);
}

export const duplicatePageOps = (root: Record<string, unknown> | undefined, page: PageInfo): EditOp[] => [
  { op: "copy", id: page.id, parent: "document", index: rootIndexOf(root, page) + 1, props: { name: `${page.name} copy` } },
];

export const renamePageOps = (page: PageInfo, name: string): EditOp[] | null => {
  const next = name.trim();
  return next === "" || next === page.name ? null : [{ op: "update", id: page.id, props: { name: next } }];
};

// The page opened after deleting the current one: the next, else the previous.
export function pageAfterDelete(pages: PageInfo[], id: string): string | null {
  const at = pages.findIndex((p) => p.id === id);
  if (at < 0) return null;
  return pages[at + 1]?.id ?? pages[at - 1]?.id ?? null;
}

export interface PageMenuState {
  disabled: boolean;
  note?: string;
}

// Entries of a page's menu: all disabled for the implicit page of a document without pages;
// deleting needs a second page.
export function pageMenu(pages: PageInfo[], page: PageInfo): Record<"rename" | "duplicate" | "delete", PageMenuState> {
  if (page.node === null) {
    const off = { disabled: true, note: pageRefusals.implicit };
    return { rename: off, duplicate: off, delete: off };
  }
  return {
    rename: { disabled: false },
    duplicate: { disabled: false },
    delete: pages.length <= 1 ? { disabled: true, note: pageRefusals.lastPage } : { disabled: false },
  };
}

// Reordering: the dragged page dropped above or below another page row; null when nothing changes.
export function movePageOps(root: Record<string, unknown> | undefined, pages: PageInfo[], dragged: string, onto: string, below: boolean): EditOp[] | null {
  const from = pages.find((p) => p.id === dragged);
  const to = pages.find((p) => p.id === onto);
  if (!from || !to || from.node === null) return null;
  const fromIndex = rootIndexOf(root, from);
  let index = rootIndexOf(root, to) + (below ? 1 : 0);
  if (fromIndex < index) index -= 1;
  if (index === fromIndex) return null;
  return [{ op: "move", id: dragged, parent: "document", index }];
}

// Every id on each page, for finding where touched nodes are.
function idsOf(list: unknown[], into: Set<string>): Set<string> {
  for (const n of list) {
    if (!n || typeof n !== "object") continue;
    const id = (n as { id?: unknown }).id;
    if (typeof id === "string") into.add(id);
    const kids = (n as { children?: unknown }).children;
    if (Array.isArray(kids)) idsOf(kids, into);
  }
  return into;
}

// The agents that touched nodes on each page other than the current one, in the order first met.
export function workedOn(pages: PageInfo[], current: string | null, touched: Record<string, string> | undefined): Map<string, string[]> {
  const out = new Map<string, string[]>();
  if (!touched) return out;
  const entries = Object.entries(touched);
  if (entries.length === 0) return out;
  for (const p of pages) {
    if (p.id === current) continue;
    const ids = idsOf(p.children, new Set());
    const actors: string[] = [];
    for (const [node, actor] of entries) if (ids.has(node.split("/")[0]) && !actors.includes(actor)) actors.push(actor);
    if (actors.length) out.set(p.id, actors);
  }
  return out;
}
