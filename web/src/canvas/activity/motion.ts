// Element animations inside the frame documents, played from the page with the Web Animations API
// (the frames run no scripts of their own): hiding, rise and fade, drawing paths, moves and blur-in.
import { frameRegistry, type FrameEntry, type FrameRegistry } from "../frameRegistry";
import type { Point } from "../../geometry/viewport";

export const hiddenMark = "data-vantle-hidden";
export const motionStyleId = "vantle-motion";
const hidingRule = `[${hiddenMark}]{opacity:0 !important}`;

const riseEase = "cubic-bezier(0.16, 1, 0.3, 1)";
const fadeEase = "cubic-bezier(0.25, 0.8, 0.35, 1)";
export const riseMs = 300;
const fadeMs = 600;
const moveMs = 300;
const blurMs = 900;
const strokeShare = 0.78;
const restoreAfter = 50;

export const prefersReducedMotion = (): boolean =>
  typeof window !== "undefined" && window.matchMedia?.("(prefers-reduced-motion: reduce)").matches === true;

const canAnimate = (el: Element): boolean => typeof (el as HTMLElement).animate === "function";

// The hiding rule, once per frame document; patches keep it ("data-vantle-local").
export function ensureHidingRule(doc: Document): void {
  if (doc.getElementById(motionStyleId)) return;
  const style = doc.createElement("style");
  style.id = motionStyleId;
  style.setAttribute("data-vantle-local", "");
  style.textContent = hidingRule;
  (doc.head ?? doc.documentElement).appendChild(style);
}

export function hide(el: Element): void {
  ensureHidingRule(el.ownerDocument);
  el.setAttribute(hiddenMark, "");
}

// Shown with rise (added to its own transform) and fade up to its own opacity: the fade has no
// end keyframe, so it ends at the element's computed opacity without reading it (a read would
// force a style pass per element of a large batch).
export function riseAndFade(el: Element): void {
  el.removeAttribute(hiddenMark);
  if (prefersReducedMotion() || !canAnimate(el)) return;
  el.animate([{ transform: "translateY(50px)" }, { transform: "translateY(0px)" }], {
    duration: riseMs,
    easing: riseEase,
    composite: "add",
  });
  el.animate([{ opacity: 0, offset: 0 }], { duration: fadeMs, easing: fadeEase });
}

export function playMove(el: Element, dx: number, dy: number): void {
  if (!canAnimate(el)) return;
  el.animate([{ transform: `translate(${dx}px, ${dy}px)` }, { transform: "translate(0px, 0px)" }], {
    duration: moveMs,
    easing: riseEase,
    composite: "add",
  });
}

export function blurIn(el: Element): void {
  if (!canAnimate(el)) return;
  el.animate(
    [
      { filter: "blur(18px) saturate(0.5)", opacity: 0.4 },
      { filter: "blur(0px) saturate(1)", opacity: 1 },
    ],
    { duration: blurMs, easing: "ease-out" },
  );
}

const shapeSelector = "path, circle, ellipse, rect, line, polyline, polygon";

function drawableShapes(el: Element): SVGGeometryElement[] {
  const all = [...(el.matches(shapeSelector) ? [el] : []), ...Array.from(el.querySelectorAll(shapeSelector))];
  return all.filter((s) => !s.closest("defs")) as SVGGeometryElement[];
}

function lengthOf(shape: SVGGeometryElement): number {
  try {
    const n = shape.getTotalLength();
    return Number.isFinite(n) ? Math.max(1, n) : 1;
  } catch {
    return 1;
  }
}

export type PenReport = (point: Point | null) => void;

// Draws a path element stroke by stroke over T ms: 78 % of T traces the shapes one after another in
// proportion to their lengths, the rest fills them in. Unstroked shapes borrow a thin stroke in
// their fill colour while they are traced; every shape gets its own style back afterwards.
export function drawPath(el: Element, total: number, origin: Point, pen?: PenReport): number {
  el.removeAttribute(hiddenMark);
  const shapes = prefersReducedMotion() || !canAnimate(el) ? [] : drawableShapes(el);
  if (shapes.length === 0) {
    riseAndFade(el);
    return riseMs;
  }
  const view = el.ownerDocument.defaultView!;
  const lengths = shapes.map(lengthOf);
  const sum = lengths.reduce((a, b) => a + b, 0);
  const strokeTime = total * strokeShare;
  const fillTime = total - strokeTime;
  // All reads first, then the writes.
  const styles = shapes.map((s) => {
    const cs = view.getComputedStyle(s);
    return { stroke: cs.stroke, strokeWidth: cs.strokeWidth, fill: cs.fill };
  });
  let delay = 0;
  shapes.forEach((shape, i) => {
    const share = (strokeTime * lengths[i]) / sum;
    const { stroke, strokeWidth, fill } = styles[i];
    const stroked = stroke !== "none" && strokeWidth !== "0px";
    const prevStyle = shape.getAttribute("style");
    const prevLength = shape.getAttribute("pathLength");
    const style = (shape as unknown as ElementCSSInlineStyle).style;
    if (!stroked) {
      style.stroke = fill === "none" ? "#888" : fill;
      style.strokeWidth = "1.5px";
      style.setProperty("vector-effect", "non-scaling-stroke");
    }
    shape.setAttribute("pathLength", "1");
    style.strokeDasharray = "1";
    const duration = share + fillTime;
    const anim = shape.animate(
      [
        { offset: 0, strokeDashoffset: 1, fillOpacity: 0, strokeOpacity: 1 },
        { offset: duration > 0 ? share / duration : 0, strokeDashoffset: 0, fillOpacity: 0 },
        { offset: 1, strokeDashoffset: 0, fillOpacity: 1, strokeOpacity: stroked ? 1 : 0 },
      ],
      { duration, delay, easing: "linear", fill: "both" },
    );
    const restore = () => {
      anim.cancel();
      if (prevStyle === null) shape.removeAttribute("style");
      else shape.setAttribute("style", prevStyle);
      if (prevLength === null) shape.removeAttribute("pathLength");
      else shape.setAttribute("pathLength", prevLength);
    };
    setTimeout(restore, delay + duration + restoreAfter);
    if (pen) followWithPen(shape, lengths[i], delay, share, origin, pen);
    delay += share;
  });
  return total;
}

// Reports the point being traced, in canvas coordinates, once per animation frame while the shape
// is traced.
function followWithPen(shape: SVGGeometryElement, length: number, delay: number, share: number, origin: Point, pen: PenReport): void {
  const start = performance.now() + delay;
  const frame = () => {
    if (!shape.isConnected) return pen(null);
    const now = performance.now();
    if (now >= start) {
      const progress = share > 0 ? Math.min(1, (now - start) / share) : 1;
      try {
        const p = shape.getPointAtLength(length * progress);
        const m = shape.getScreenCTM();
        const x = m ? m.a * p.x + m.c * p.y + m.e : p.x;
        const y = m ? m.b * p.x + m.d * p.y + m.f : p.y;
        pen({ x: origin.x + x, y: origin.y + y });
      } catch {
        // A shape that cannot be measured moves no pen.
      }
      if (progress >= 1) return;
    }
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
}

// Finding a node's element by a query walks the whole frame document; a batch of a thousand items
// asks for a thousand of them. Each frame document gets an index from data-pid to element, checked
// on every hit and rebuilt when an element is not found in it.
const indexes = new WeakMap<Document, Map<string, Element>>();
const framesOf = new Map<string, Set<FrameEntry>>();

function indexDocument(doc: Document): Map<string, Element> {
  const m = new Map<string, Element>();
  for (const el of Array.from(doc.querySelectorAll("[data-pid]"))) {
    const pid = el.getAttribute("data-pid")!;
    if (!m.has(pid)) m.set(pid, el);
  }
  indexes.set(doc, m);
  return m;
}

export function findElement(docId: string, nodeId: string, registry: FrameRegistry = frameRegistry): { element: Element; frame: FrameEntry } | null {
  const known = framesOf.get(docId);
  if (known) {
    for (const frame of known) {
      const doc = frame.document();
      if (!doc) {
        known.delete(frame);
        continue;
      }
      const el = indexes.get(doc)?.get(nodeId);
      if (el && el.isConnected && el.ownerDocument === doc && el.getAttribute("data-pid") === nodeId) return { element: el, frame };
    }
  }
  const found = registry.find(docId, nodeId);
  if (found) {
    const doc = found.frame.document();
    if (doc) indexDocument(doc);
    if (!framesOf.has(docId)) framesOf.set(docId, new Set());
    framesOf.get(docId)!.add(found.frame);
  }
  return found;
}

const markedAncestors = (el: Element): Element[] => {
  const out: Element[] = [];
  for (let p = el.parentElement; p; p = p.parentElement) if (p.hasAttribute(hiddenMark)) out.push(p);
  return out;
};

export function isDrawable(docId: string, nodeId: string, registry: FrameRegistry = frameRegistry): boolean {
  const found = findElement(docId, nodeId, registry);
  return !!found && found.element.hasAttribute(hiddenMark) && found.element.getAttribute("data-ptype") === "path";
}

// Shows one node's element (and its hidden ancestors); returns the time it needs, 0 when nothing
// of it was hidden.
export function reveal(docId: string, nodeId: string, drawTime: number, pen?: PenReport, registry: FrameRegistry = frameRegistry): number {
  const found = findElement(docId, nodeId, registry);
  if (!found) return 0;
  const { element, frame } = found;
  for (const a of markedAncestors(element)) riseAndFade(a);
  if (!element.hasAttribute(hiddenMark)) return 0;
  if (element.getAttribute("data-ptype") === "path" && drawTime > 0) return drawPath(element, drawTime, frame.origin(), pen);
  riseAndFade(element);
  return riseMs;
}

// Rectangles of every element with data-pid, read before a patch.
export function recordRects(doc: Document): Map<Element, DOMRect> {
  const out = new Map<Element, DOMRect>();
  for (const el of Array.from(doc.querySelectorAll("[data-pid]"))) out.set(el, el.getBoundingClientRect());
  return out;
}

const near = (a: number, b: number) => Math.abs(a - b) <= 0.5;

// After a patch: each recorded element still shown that moved by more than 0.5 px glides from its
// old place. An element inside another data-pid element that glides is carried by that animation
// already, so it only plays what it moved beyond its parent: nothing when they moved by the same
// amount (it travels with its parent), and never the parent's share twice.
export function playMoves(doc: Document, before: Map<Element, DOMRect>): Element[] {
  const deltas = new Map<Element, { dx: number; dy: number }>();
  for (const [el, old] of before) {
    if (!el.isConnected || el.ownerDocument !== doc || el.closest(`[${hiddenMark}]`)) continue;
    const now = el.getBoundingClientRect();
    deltas.set(el, { dx: old.left - now.left, dy: old.top - now.top });
  }
  const moves: [Element, number, number][] = [];
  for (const [el, d] of deltas) {
    if (near(d.dx, 0) && near(d.dy, 0)) continue;
    const parent = el.parentElement?.closest("[data-pid]");
    const pd = (parent && deltas.get(parent)) || { dx: 0, dy: 0 };
    const dx = d.dx - pd.dx;
    const dy = d.dy - pd.dy;
    if (near(dx, 0) && near(dy, 0)) continue;
    moves.push([el, dx, dy]);
  }
  for (const [el, dx, dy] of moves) playMove(el, dx, dy);
  return moves.map((m) => m[0]);
}
