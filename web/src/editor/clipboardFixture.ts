// The page, boxes and copied layers the clipboard tests share: two frames, one with two
// rectangles side by side, and a copy of some of them from a given document.
import type { DocNode } from "../document/expand";
import type { Rect } from "../geometry/viewport";

export const B = (x: number, y: number, width: number, height: number): Rect => ({ x, y, width, height });

export function page(): DocNode[] {
  return [
    { id: "f", type: "frame", layout: "none", x: 100, y: 100, width: 300, height: 200, children: [
      { id: "r", type: "rectangle", x: 10, y: 10, width: 20, height: 20 },
      { id: "s", type: "rectangle", x: 40, y: 10, width: 20, height: 20 },
    ] },
    { id: "g", type: "frame", layout: "none", x: 600, y: 0, width: 100, height: 100, children: [{ id: "k", type: "text", content: "x" }] },
  ];
}
export const boxes: Record<string, Rect> = { f: B(100, 100, 300, 200), r: B(110, 110, 20, 20), s: B(140, 110, 20, 20), g: B(600, 0, 100, 100) };
export const ctx = () => ({ page: page(), boxOf: (id: string) => boxes[id] });
export const clip = (docId: string, ids: string[], nodes?: DocNode[]) => ({
  docId, ids, marker: "vantle-layers:x", nodes: nodes ?? ids.map((id) => structuredClone(ctx().page.find((n) => n.id === id)!)),
});
