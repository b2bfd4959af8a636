// A still image of a frame's render: its page drawn as an SVG image, which the browser rasterises
// once and then paints like any picture. Such an image loads nothing from outside (fonts and
// pictures fall back), which does not show at the small sizes stills are used for.

const kept = new Map<string, string>();
const keptMost = 4000;

function build(html: string, width: number, height: number): string {
  const doc = new DOMParser().parseFromString(html, "text/html");
  for (const el of Array.from(doc.querySelectorAll("script, link"))) el.remove();
  const page = new XMLSerializer().serializeToString(doc.documentElement);
  const w = Math.max(1, Math.ceil(width));
  const h = Math.max(1, Math.ceil(height));
  const svg = `<svg xmlns="http://www.w3.org/2000/svg" width="${w}" height="${h}" viewBox="0 0 ${w} ${h}">`
    + `<foreignObject x="0" y="0" width="${w}" height="${h}">${page}</foreignObject></svg>`;
  return "data:image/svg+xml;charset=utf-8," + encodeURIComponent(svg);
}

// The image address of a render at a size, kept for the most recent renders asked for.
export function stillOf(html: string, width: number, height: number): string {
  const key = `${width}x${height}\n${html}`;
  let url = kept.get(key);
  if (url !== undefined) {
    kept.delete(key);
  } else {
    url = build(html, width, height);
    if (kept.size >= keptMost) kept.delete(kept.keys().next().value!);
  }
  kept.set(key, url);
  return url;
}
