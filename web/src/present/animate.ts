// Plays transitions with element animations: on the player's slots, and for smart animate on the
// elements inside the entering screen's frame document.
import { escapeAttr } from "../canvas/frameRegistry";
import { easing, smartEnd, smartStart, type SmartPlan } from "./transitions";

const canAnimate = (el: Element | null | undefined): el is HTMLElement =>
  !!el && typeof (el as HTMLElement).animate === "function";

// Plays keyframes on an element, held at the end; reverse plays them backwards.
export function play(el: Element | null | undefined, frames: Keyframe[] | null, duration: number, reverse = false): Animation | null {
  if (!frames || !canAnimate(el)) return null;
  return el.animate(frames, { duration, easing, fill: "forwards", direction: reverse ? "reverse" : "normal" });
}

function findLayer(doc: Document, id: string): Element | null {
  try {
    return doc.querySelector(`[data-pid="${escapeAttr(id)}"]`);
  } catch {
    return Array.from(doc.querySelectorAll("[data-pid]")).find((e) => e.getAttribute("data-pid") === id) ?? null;
  }
}

function originOf(style: CSSStyleDeclaration): [number, number] {
  const [x, y] = style.transformOrigin.split(" ").map((v) => parseFloat(v));
  return [Number.isFinite(x) ? x : 0, Number.isFinite(y) ? y : 0];
}

// The moves and fades of a smart animate inside the entering document; none when no element of
// the plan can animate.
export function playSmart(doc: Document, plan: SmartPlan, duration: number): Animation[] {
  const view = doc.defaultView;
  if (!view) return [];
  const out: Animation[] = [];
  for (const m of plan.moves) {
    const el = findLayer(doc, m.id);
    if (!canAnimate(el)) continue;
    const [ox, oy] = originOf(view.getComputedStyle(el));
    out.push(el.animate([{ transform: smartStart(m, ox, oy) }, { transform: smartEnd }], { duration, easing, composite: "add" }));
  }
  for (const id of plan.fades) {
    const el = findLayer(doc, id);
    if (!canAnimate(el)) continue;
    const opacity = view.getComputedStyle(el).opacity || "1";
    out.push(el.animate([{ opacity: 0 }, { opacity }], { duration, easing }));
  }
  return out;
}

// Resolves once every animation has finished; a cancelled one counts as never finishing.
export function allFinished(animations: readonly Animation[]): Promise<boolean> {
  return Promise.all(animations.map((a) => a.finished)).then(
    () => true,
    () => false,
  );
}
