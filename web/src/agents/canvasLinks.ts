// Where the panel meets the canvas: which frames a turn designed, and what the view shows.
import type { PageInfo } from "../document/pages";
import type { DocNode } from "../document/expand";
import { toRect, unionRects, type Rect } from "../geometry/viewport";
import { useCanvasView } from "../stores/canvasView";
import type { Editor } from "../editor/Editor";

const kids = (n: DocNode): DocNode[] => (Array.isArray(n.children) ? n.children : []);

function contains(n: DocNode, id: string): boolean {
  if (n.id === id) return true;
  return kids(n).some((c) => contains(c, id));
}

// The top-level frames holding the given nodes, on the first page where one is met.
export function framesOf(pages: PageInfo[], ids: string[]): { page: string; frames: string[] } | null {
  for (const page of pages) {
    const frames: string[] = [];
    for (const id of ids) {
      const top = page.children.find((c) => contains(c, id));
      if (top && !frames.includes(top.id)) frames.push(top.id);
    }
    if (frames.length > 0) return { page: page.id, frames };
  }
  return null;
}

function intersects(a: Rect, b: Rect): boolean {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

export const pageOfNode = (pages: PageInfo[], id: string): PageInfo | undefined =>
  pages.find((p) => p.children.some((c) => contains(c, id)));

// Top-level nodes of the page whose boxes meet the part of the canvas in view.
export function visibleIds(editor: Pick<Editor, "boxOf">, nodes: { id: string; box?: unknown }[]): string[] {
  const st = useCanvasView.getState();
  if (!st.viewSize) return [];
  const { x, y, zoom } = st.viewport;
  const view: Rect = { x: -x / zoom, y: -y / zoom, width: st.viewSize.width / zoom, height: st.viewSize.height / zoom };
  return nodes.filter((n) => {
    const b = toRect(n.box) ?? editor.boxOf(n.id);
    return b ? intersects(b, view) : false;
  }).map((n) => n.id);
}

// Selects the first frame (and opens its page), then, once the canvas knows every frame's box,
// selects them all and fits the view to them.
export function showOnCanvas(editor: Pick<Editor, "selection" | "boxOf">, frames: string[], reveal: (id: string) => void): void {
  if (frames.length === 0) return;
  reveal(frames[0]);
  const started = Date.now();
  const tick = () => {
    const boxes = frames.map((f) => editor.boxOf(f));
    if (boxes.every((b) => b !== undefined)) {
      editor.selection.selectMany(frames);
      const union = unionRects(boxes as Rect[]);
      if (union) useCanvasView.getState().fitTo(union);
      return;
    }
    if (Date.now() - started < 5000) setTimeout(tick, 50);
  };
  setTimeout(tick, 0);
}
