// Web fonts for the text editor. The page never builds an outside address of its own: it adopts
// the stylesheet links that the render route already wrote into this document's frames (they
// follow the daemon's font setting and are absent while web fonts are off). A family that no
// frame uses falls back to the font stack.
import { firstFamily } from "./textValues";

const systemFamilies = new Set([
  "system-ui", "-apple-system", "blinkmacsystemfont", "sans-serif", "serif", "monospace", "cursive", "fantasy",
  "ui-sans-serif", "ui-serif", "ui-monospace", "ui-rounded", "segoe ui", "arial", "helvetica", "helvetica neue",
  "georgia", "times", "times new roman", "courier", "courier new", "menlo", "monaco", "consolas", "sf pro",
  "sf pro text", "sf pro display", "sf mono", "verdana", "tahoma", "trebuchet ms", "impact",
]);

export function isSystemFamily(family: string): boolean {
  return systemFamilies.has(firstFamily(family).toLowerCase());
}

// Whether a stylesheet address asks for the family (its "family" parameter, "+" for spaces).
export function linkServesFamily(href: string, family: string): boolean {
  const want = firstFamily(family).toLowerCase();
  if (want === "") return false;
  let url: URL;
  try {
    url = new URL(href, "http://127.0.0.1/");
  } catch {
    return false;
  }
  for (const f of url.searchParams.getAll("family")) {
    // URLSearchParams already turned "+" into spaces; the weight part follows a colon.
    if (f.split(":")[0].trim().toLowerCase() === want) return true;
  }
  return false;
}

const adopted = new Set<string>();

// Copies, once, the frames' stylesheet links that serve the family into the page's head.
export function adoptFontLinks(family: string, frameDocs: Iterable<Document>, into: Document = document): number {
  if (!family || isSystemFamily(family)) return 0;
  let added = 0;
  for (const doc of frameDocs) {
    for (const link of Array.from(doc.querySelectorAll<HTMLLinkElement>('link[rel="stylesheet"][href]'))) {
      const href = link.getAttribute("href") ?? "";
      if (adopted.has(href) || !linkServesFamily(href, family)) continue;
      adopted.add(href);
      const copy = into.createElement("link");
      copy.rel = "stylesheet";
      copy.href = href;
      copy.setAttribute("data-vantle-font", "");
      into.head.appendChild(copy);
      added++;
    }
  }
  return added;
}
