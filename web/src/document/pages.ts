// The pages of a document and the tree the canvas shows for one of them.
import type { DocNode } from "./expand";

export interface PageInfo {
  id: string;
  name: string;
  node: DocNode | null;
  children: DocNode[];
  background?: string;
}

const kids = (n: Record<string, unknown>): DocNode[] => (Array.isArray(n.children) ? (n.children as DocNode[]) : []);
const text = (v: unknown): string | undefined => (typeof v === "string" && v !== "" ? v : undefined);

// A document without page children has one implicit page "Page 1".
export function pagesOf(root: Record<string, unknown>): PageInfo[] {
  const pages = kids(root)
    .filter((c) => c && c.type === "page" && typeof c.id === "string")
    .map((p) => ({ id: p.id, name: text(p.name) ?? "Page", node: p, children: kids(p), background: text(p.background) }));
  if (pages.length > 0) return pages;
  return [{ id: "document", name: "Page 1", node: null, children: kids(root), background: text(root.background) }];
}

export const hasPages = (root: Record<string, unknown>): boolean => kids(root).some((c) => c?.type === "page");

// The wanted page when it exists, else the first.
export function choosePage(pages: PageInfo[], wanted: string | null | undefined): PageInfo {
  return pages.find((p) => p.id === wanted) ?? pages[0];
}

export function newPageName(pages: PageInfo[]): string {
  let n = pages.length + 1;
  while (pages.some((p) => p.name === `Page ${n}`)) n++;
  return `Page ${n}`;
}
