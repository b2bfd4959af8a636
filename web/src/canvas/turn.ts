// A turned top-level layer on the canvas. Its render turns the page's root element about its
// centre, but the frame showing that page is as large as the unturned box and clips: the corners
// would be cut off. So the turn is taken off the root element and put on the frame element
// itself, which then shows the whole layer turned, like the frame turning during a rotation
// gesture. Only the root's own "transform" declaration moves; the rest of the page is untouched.

export interface Turn {
  // The CSS transform of the root element (a rotation, then any flips).
  transform: string;
  // How far the drawn box reaches past the root's box to the right and below (a group drawn over
  // all it holds): the root turns about its own centre, not the drawn box's.
  right: number;
  bottom: number;
}

// The root element's opening tag: the first one that carries the root's id.
const rootTag = /<[a-zA-Z][\w-]*\s[^>]*\bid="vantle-root"[^>]*>/;
const styleAttr = /(\sstyle=")([^"]*)(")/;

// The page without the root's transform, and that transform ("" when the root is not turned,
// the page then as it was).
export function turnedOut(html: string): { html: string; transform: string } {
  const tag = rootTag.exec(html);
  const style = tag ? styleAttr.exec(tag[0]) : null;
  if (!tag || !style) return { html, transform: "" };
  let transform = "";
  const kept = style[2].split(";").filter((d) => {
    const colon = d.indexOf(":");
    if (colon < 0 || d.slice(0, colon).trim() !== "transform") return true;
    transform = d.slice(colon + 1).trim();
    return false;
  });
  if (!transform || transform === "none") return { html, transform: "" };
  const newTag = tag[0].replace(styleAttr, (_all, open: string, _body: string, close: string) => open + kept.join(";") + close);
  return { html: html.slice(0, tag.index) + newTag + html.slice(tag.index + tag[0].length), transform };
}

// The style that turns a frame's element (a live frame or its still image) drawn at a box, after
// any shift of a drag: the shift moves the turned picture along the canvas' own axes.
export function turnStyle(turn: Turn | null | undefined, box: { width: number; height: number }, shift?: string): { transform?: string; transformOrigin?: string } {
  if (!turn) return shift ? { transform: shift } : {};
  return {
    transform: shift ? `${shift} ${turn.transform}` : turn.transform,
    transformOrigin: `${(box.width - turn.right) / 2}px ${(box.height - turn.bottom) / 2}px`,
  };
}
