// A layer dragged out of its frame is cut off by that frame, which still holds it until the drop
// is sent and rendered: meanwhile a copy of it is drawn over the canvas at the moved box.
import { useMemo } from "react";
import type { Rect } from "../geometry/viewport";
import { findElement } from "./activity/motion";

// The properties a layer takes from the layers around it, which the copy no longer has.
const inherited = ["font-family", "font-size", "font-weight", "font-style", "line-height", "letter-spacing", "color", "text-align", "white-space"];

// A page that shows only a copy of the element, as its frame styles it, `pad` pixels in from the
// top left (room for a turned layer's corners and its shadow); null when it cannot be copied.
export function ghostMarkup(el: Element, pad: number): string | null {
  const doc = el.ownerDocument;
  // A frame's document has its window; a document made apart from one is styled by this one.
  const win = doc.defaultView ?? window;
  const source = el as HTMLElement;
  if (!source.style) return null;
  const clone = source.cloneNode(true) as HTMLElement;
  const s = clone.style;
  // Where it stands in its parent and the move under way are the ghost's own box now.
  s.position = "absolute";
  s.left = `${pad}px`;
  s.top = `${pad}px`;
  s.right = "auto";
  s.bottom = "auto";
  s.margin = "0";
  s.translate = "none";
  s.boxSizing = "border-box";
  s.width = `${source.offsetWidth}px`;
  s.height = `${source.offsetHeight}px`;
  const around = win.getComputedStyle(source.parentElement ?? source);
  const from = inherited.map((p) => `${p}:${around.getPropertyValue(p)}`).join(";");
  const root = doc.documentElement.getAttribute("class");
  return `<!DOCTYPE html><html${root ? ` class="${root.replace(/"/g, "&quot;")}"` : ""}><head>${doc.head?.innerHTML ?? ""}</head>` +
    `<body style="margin:0;overflow:hidden;background:transparent;${from.replace(/"/g, "'")}">${clone.outerHTML}</body></html>`;
}

export function DragGhost({ docId, id, box }: { docId: string; id: string; box: Rect }) {
  const pad = Math.ceil(Math.max(box.width, box.height) / 2);
  // Copied once per drag: the element in its frame moves with the preview, the copy with the box.
  const markup = useMemo(() => {
    const found = findElement(docId, id);
    return found ? ghostMarkup(found.element, pad) : null;
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the size does not change while moving
  }, [docId, id]);
  if (!markup) return null;
  return (
    <iframe className="drag-ghost" data-testid="drag-ghost" data-node-id={id} title="" srcDoc={markup} sandbox="allow-same-origin"
      scrolling="no" tabIndex={-1} aria-hidden="true"
      style={{ left: box.x - pad, top: box.y - pad, width: box.width + 2 * pad, height: box.height + 2 * pad }} />
  );
}
