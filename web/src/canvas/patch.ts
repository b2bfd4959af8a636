// Patches a frame document in place from a new HTML text, matching elements by data-pid, so that
// unchanged elements stay the same nodes (and can be animated when they move).
export const pendingImagePrefix = "vantle:pending";

export interface PatchResult {
  added: Element[];
  imaged: Element[];
}

const PID = "data-pid";

function hasImage(style: string | null): boolean {
  if (!style) return false;
  const re = /url\(\s*(['"]?)([^'")]*)\1\s*\)/gi;
  for (let m = re.exec(style); m; m = re.exec(style)) {
    if (!m[2].trim().startsWith(pendingImagePrefix)) return true;
  }
  return false;
}

const hasPidChildren = (el: Element): boolean => {
  for (let c = el.firstElementChild; c; c = c.nextElementSibling) if (c.hasAttribute(PID)) return true;
  return false;
};

function patchHead(doc: Document, next: Document): void {
  const hrefs = new Set(Array.from(doc.head.querySelectorAll("link[href]")).map((l) => l.getAttribute("href")));
  for (const link of Array.from(next.head.querySelectorAll("link[href]"))) {
    const href = link.getAttribute("href");
    if (hrefs.has(href)) continue;
    hrefs.add(href);
    doc.head.appendChild(doc.importNode(link, true));
  }
  const mine = Array.from(doc.head.querySelectorAll("style")).filter((s) => !s.hasAttribute("data-vantle-local"));
  const theirs = Array.from(next.head.querySelectorAll("style"));
  theirs.forEach((s, i) => {
    const cur = mine[i];
    if (cur) {
      if (cur.textContent !== s.textContent) cur.textContent = s.textContent;
    } else {
      doc.head.appendChild(doc.importNode(s, true));
    }
  });
}

function patchAttributes(cur: Element, next: Element, out: PatchResult): void {
  const before = cur.getAttribute("style");
  for (const a of Array.from(cur.attributes)) {
    if (!next.hasAttribute(a.name) && !a.name.startsWith("data-vantle-")) cur.removeAttribute(a.name);
  }
  for (const a of Array.from(next.attributes)) {
    if (cur.getAttribute(a.name) !== a.value) cur.setAttribute(a.name, a.value);
  }
  if (!hasImage(before) && hasImage(cur.getAttribute("style"))) out.imaged.push(cur);
}

const blank = (n: Node): boolean => (n.nodeType === 3 || n.nodeType === 8) && (n.textContent ?? "").trim() === "";

// The common case: the same data-pid elements in the same order. Patches them pairwise and returns
// true; returns false, having changed nothing, when the lists differ in any other way.
function patchAligned(doc: Document, cur: Element, next: Element, out: PatchResult): boolean {
  const pairs: Element[] = [];
  let a = cur.firstChild;
  let b = next.firstChild;
  for (;;) {
    while (a && blank(a)) a = a.nextSibling;
    while (b && blank(b)) b = b.nextSibling;
    if (!a || !b) break;
    if (a.nodeType !== 1 || b.nodeType !== 1) return false;
    const x = a as Element;
    const y = b as Element;
    const pid = x.getAttribute(PID);
    if (pid === null || pid !== y.getAttribute(PID) || x.tagName !== y.tagName) return false;
    pairs.push(x, y);
    a = a.nextSibling;
    b = b.nextSibling;
  }
  if (a || b) return false;
  for (let i = 0; i < pairs.length; i += 2) {
    if (!pairs[i].isEqualNode(pairs[i + 1])) patchElement(doc, pairs[i], pairs[i + 1], out);
  }
  return true;
}

function patchChildren(doc: Document, cur: Element, next: Element, out: PatchResult): void {
  if (patchAligned(doc, cur, next, out)) return;
  const byPid = new Map<string, Element>();
  for (const c of Array.from(cur.children)) {
    const pid = c.getAttribute(PID);
    if (pid !== null && !byPid.has(pid)) byPid.set(pid, c);
  }
  const order: Node[] = [];
  for (const n of Array.from(next.childNodes)) {
    if (n.nodeType === 3 || n.nodeType === 8) {
      if ((n.textContent ?? "").trim() !== "") order.push(doc.importNode(n, true));
      continue;
    }
    if (n.nodeType !== 1) continue;
    const el = n as Element;
    const pid = el.getAttribute(PID);
    const kept = pid !== null ? byPid.get(pid) : undefined;
    if (kept && kept.tagName === el.tagName) {
      byPid.delete(pid!);
      // Identical subtrees (the common case) are compared natively and left alone.
      if (!kept.isEqualNode(el)) patchElement(doc, kept, el, out);
      order.push(kept);
    } else {
      const imported = doc.importNode(el, true) as Element;
      if (pid !== null) out.added.push(imported);
      order.push(imported);
    }
  }
  const keep = new Set(order);
  for (const c of Array.from(cur.childNodes)) if (!keep.has(c)) cur.removeChild(c);
  // Reorder with as few moves as possible: nodes already in place are not touched.
  let at: Node | null = cur.firstChild;
  for (const n of order) {
    if (n === at) {
      at = at.nextSibling;
      continue;
    }
    cur.insertBefore(n, at);
  }
}

function patchElement(doc: Document, cur: Element, next: Element, out: PatchResult): void {
  patchAttributes(cur, next, out);
  if (hasPidChildren(cur) || hasPidChildren(next)) patchChildren(doc, cur, next, out);
  else if (cur.innerHTML !== next.innerHTML) cur.innerHTML = next.innerHTML;
}

export function parseHtml(html: string, like: Document): Document {
  const Parser = (like.defaultView as (Window & typeof globalThis) | null)?.DOMParser ?? DOMParser;
  return new Parser().parseFromString(html, "text/html");
}

export function patchDocument(doc: Document, html: string): PatchResult {
  const next = parseHtml(html, doc);
  const out: PatchResult = { added: [], imaged: [] };
  patchHead(doc, next);
  patchAttributes(doc.body, next.body, { added: [], imaged: [] });
  patchChildren(doc, doc.body, next.body, out);
  return out;
}
