// The Slides tab's entries: the page's top-level nodes, filtered by the search on name or type.
import type { Rect } from "../geometry/viewport";

export interface SlideEntry {
  id: string;
  label: string;
  size: string | null; // "<width> × <height>" when the node has a box
  box: Rect | null;
}

type Node = Record<string, unknown>;
const text = (v: unknown): string | undefined => (typeof v === "string" && v !== "" ? v : undefined);

export function slidesOf(page: unknown[], boxOf: (id: string) => Rect | undefined, search: string): SlideEntry[] {
  const needle = search.trim().toLowerCase();
  const out: SlideEntry[] = [];
  for (const raw of page) {
    if (!raw || typeof raw !== "object") continue;
    const n = raw as Node;
    const id = text(n.id);
    if (!id) continue;
    const name = text(n.name) ?? "";
    const type = text(n.type) ?? "";
    if (needle && !name.toLowerCase().includes(needle) && !type.toLowerCase().includes(needle)) continue;
    const box = boxOf(id) ?? null;
    out.push({ id, label: name || type || "node", size: box ? `${Math.round(box.width)} × ${Math.round(box.height)}` : null, box });
  }
  return out;
}
