// The frame documents of the player's screens, read and scrolled from the page: they run no
// scripts, so the player marks them for play and moves their scroll positions itself.
import { writtenMark } from "../canvas/RenderedFrame";
import type { Point } from "../geometry/viewport";

const localStyleId = "vantle-present";
// Scrolling happens by wheel and drag; bars inside the screen would take room the design does
// not have.
const localStyle = "html.play,html.play [data-scroll]{scrollbar-width:none}";

// The document of a screen slot once its render has been written into it; null before.
export function frameDoc(slot: Element | null | undefined): Document | null {
  const frame = slot?.querySelector("iframe");
  const doc = frame?.contentDocument;
  if (!frame?.hasAttribute(writtenMark) || !doc || !doc.body) return null;
  return doc;
}

// Marks a loaded frame document for play: the class "play" on its root element (the render's
// play sheet keys on it) and the local style, which patches keep.
export function markPlay(doc: Document): void {
  const root = doc.documentElement;
  if (!root.classList.contains("play")) root.classList.add("play");
  if (!doc.getElementById(localStyleId)) {
    const style = doc.createElement("style");
    style.id = localStyleId;
    style.setAttribute("data-vantle-local", "");
    style.textContent = localStyle;
    doc.head?.appendChild(style);
  }
}

export function readScroll(doc: Document | null): Point {
  const el = doc?.scrollingElement;
  return el ? { x: el.scrollLeft, y: el.scrollTop } : { x: 0, y: 0 };
}

export function writeScroll(doc: Document, s: Point): void {
  const el = doc.scrollingElement;
  if (!el) return;
  el.scrollLeft = s.x;
  el.scrollTop = s.y;
}
