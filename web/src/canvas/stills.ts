// A still image of a frame's render: its page drawn as an SVG image, which the browser rasterises
// once and then paints like any picture. Such an image loads nothing from outside (fonts and
// pictures fall back), which does not show at the small sizes stills are used for.

const kept = new Map<string, string>();
const keptMost = 4000;

// The SVG image of a render at a size: the page without scripts or outside style sheets.
export function stillMarkup(html: string, width: number, height: number): string {
  const doc = new DOMParser().parseFromString(html, "text/html");
  for (const el of Array.from(doc.querySelectorAll("script, link"))) el.remove();
  const page = new XMLSerializer().serializeToString(doc.documentElement);
  const w = Math.max(1, Math.ceil(width));
  const h = Math.max(1, Math.ceil(height));
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${w}" height="${h}" viewBox="0 0 ${w} ${h}">`
    + `<foreignObject x="0" y="0" width="${w}" height="${h}">${page}</foreignObject></svg>`;
}

// The image address of a render at a size, kept for the most recent renders asked for. A blob
// address, not a data address: the browser reads a data address of a whole page on its main
// thread each time an image takes it (about 13 ms for a small frame), a blob's bytes are handed
// over as they are. An address dropped from the kept ones is released.
export function stillOf(html: string, width: number, height: number): string {
  const key = `${width}x${height}\n${html}`;
  let url = kept.get(key);
  if (url !== undefined) {
    kept.delete(key);
  } else {
    url = URL.createObjectURL(new Blob([stillMarkup(html, width, height)], { type: "image/svg+xml" }));
    if (kept.size >= keptMost) {
      const [oldest, address] = kept.entries().next().value!;
      kept.delete(oldest);
      URL.revokeObjectURL(address);
    }
  }
  kept.set(key, url);
  return url;
}
