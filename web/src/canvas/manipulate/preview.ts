// The live preview of one element inside its frame document: the gesture writes into the
// element's style attribute, and restoring puts the attribute back and lets the element glide
// from where the preview showed it. A newer render that replaced the attribute wins.
import { playMove, prefersReducedMotion } from "../activity/motion";

export interface PreviewValues {
  dx?: number;
  dy?: number;
  width?: number;
  height?: number;
  hidden?: boolean;
  rotate?: number; // degrees
  radius?: [number, number, number, number];
  gap?: number;
  padding?: [number, number, number, number];
}

const px = (v: number) => `${v}px`;

export class LivePreview {
  private original: string | null | undefined = undefined; // undefined: never set
  private last: string | null = null;

  constructor(readonly element: Element) {}

  get active(): boolean {
    return this.original !== undefined;
  }

  set(v: PreviewValues): void {
    const el = this.element as HTMLElement;
    if (this.original === undefined) this.original = el.getAttribute("style");
    el.setAttribute("style", this.original ?? "");
    const s = el.style;
    if (v.dx || v.dy) s.setProperty("translate", `${px(v.dx ?? 0)} ${px(v.dy ?? 0)}`);
    if (v.rotate) s.setProperty("rotate", `${v.rotate}deg`);
    if (v.hidden) s.setProperty("visibility", "hidden");
    if (v.width !== undefined) s.setProperty("width", px(v.width));
    if (v.height !== undefined) s.setProperty("height", px(v.height));
    if (v.radius) s.setProperty("border-radius", v.radius.map(px).join(" "));
    if (v.gap !== undefined) s.setProperty("gap", px(v.gap));
    if (v.padding) s.setProperty("padding", v.padding.map(px).join(" "));
    this.last = el.getAttribute("style");
  }

  // Nothing happens when the element left its document or a newer render rewrote its style.
  restore(): void {
    const el = this.element;
    const original = this.original;
    this.original = undefined;
    if (original === undefined || !el.isConnected || el.getAttribute("style") !== this.last) return;
    const before = el.getBoundingClientRect();
    if (original === null) el.removeAttribute("style");
    else el.setAttribute("style", original);
    if (prefersReducedMotion()) return;
    const now = el.getBoundingClientRect();
    const dx = before.left - now.left;
    const dy = before.top - now.top;
    if (Math.abs(dx) > 0.5 || Math.abs(dy) > 0.5) playMove(el, dx, dy);
  }
}

// A top-level node turning: its whole frame element turns, since the frame would clip the
// corners of an element turned inside it. Only the frame's own rotate is written and removed; the
// canvas keeps the rest of its style.
export class FrameTurnPreview extends LivePreview {
  override set(v: PreviewValues): void {
    (this.element as HTMLElement).style.setProperty("rotate", `${v.rotate ?? 0}deg`);
  }

  override restore(): void {
    (this.element as HTMLElement).style.removeProperty("rotate");
  }
}
