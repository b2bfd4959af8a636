// Reading the player's input: keys, hotspots under the pointer and the element a wheel or a drag
// scrolls. The frame documents run no scripts; everything is looked up from the page.
import type { Point, Rect } from "../geometry/viewport";
import type { Hotspot } from "./model";
import { typingIn } from "../util/focus";

export type KeyCommand = "next" | "previous" | "back" | "restart" | "fullscreen" | "exit";

export interface KeyLike {
  key: string;
  metaKey: boolean;
  ctrlKey: boolean;
  altKey: boolean;
}

// The command of a key; onButton tells that focus is on a button, which keeps Space for itself.
export function keyCommand(e: KeyLike, deck: boolean, onButton: boolean): KeyCommand | null {
  if (e.metaKey || e.ctrlKey || e.altKey) return null;
  switch (e.key) {
    case "ArrowRight":
      return "next";
    case "ArrowLeft":
      return "previous";
    case "PageDown":
      return deck ? "next" : null;
    case " ":
      return deck && !onButton ? "next" : null;
    case "PageUp":
      return deck ? "previous" : null;
    case "Backspace":
      return "back";
    case "r":
    case "R":
      return "restart";
    case "f":
    case "F":
      return "fullscreen";
    case "Escape":
      return "exit";
    default:
      return null;
  }
}

// Keys typed into a field or a menu belong to it.
export function keyBelongsElsewhere(target: EventTarget | null): boolean {
  if (typeof Element === "undefined" || !(target instanceof Element)) return false;
  return typingIn(target) || target.closest('[role="menu"],[role="listbox"],[role="menubar"]') !== null;
}

const contains = (b: Rect, p: Point) => p.x >= b.x && p.x <= b.x + b.width && p.y >= b.y && p.y <= b.y + b.height;

// The hotspot under a point of the screen (screen pixels, unscaled): the element under it and
// its ancestors, the first whose layer is a hotspot. Without a frame document, the last hotspot
// box holding the point (boxes are in page coordinates, offset by the screen's origin).
export function hotspotAt(doc: Document | null, point: Point, hotspots: readonly Hotspot[], origin: Point): Hotspot | null {
  if (hotspots.length === 0) return null;
  if (doc) {
    const byId = new Map(hotspots.map((h) => [h.id, h]));
    for (let el = doc.elementFromPoint(point.x, point.y); el; el = el.parentElement) {
      const hit = byId.get(el.getAttribute("data-pid") ?? "");
      if (hit) return hit;
    }
    return null;
  }
  const p = { x: point.x + origin.x, y: point.y + origin.y };
  for (let i = hotspots.length - 1; i >= 0; i--) if (contains(hotspots[i].box, p)) return hotspots[i];
  return null;
}

export type Axis = "x" | "y";

export interface Scrollable {
  scrollLeft: number;
  scrollTop: number;
  scrollWidth: number;
  scrollHeight: number;
  clientWidth: number;
  clientHeight: number;
}

// Whether an element can still scroll along an axis in the direction of delta.
export function canScroll(el: Scrollable, axis: Axis, delta: number): boolean {
  if (delta === 0) return false;
  const pos = axis === "x" ? el.scrollLeft : el.scrollTop;
  const room = axis === "x" ? el.scrollWidth - el.clientWidth : el.scrollHeight - el.clientHeight;
  return delta > 0 ? pos < room - 0.5 : pos > 0.5;
}

export const scrollsAlong = (mark: string | null, axis: Axis): boolean =>
  mark === "both" || mark === axis;

// The element a scroll along one axis moves: the innermost element marked data-scroll under the
// point that scrolls that way and still can, else the document.
export function scrollTarget(doc: Document, point: Point, axis: Axis, delta: number): Element | null {
  for (let el = doc.elementFromPoint(point.x, point.y); el; el = el.parentElement) {
    if (scrollsAlong(el.getAttribute("data-scroll"), axis) && canScroll(el, axis, delta)) return el;
  }
  return doc.scrollingElement;
}

// A wheel's movement in pixels: lines count 16 px, pages the viewport's height.
export function wheelPixels(e: { deltaX: number; deltaY: number; deltaMode: number }, pageHeight: number): Point {
  const unit = e.deltaMode === 1 ? 16 : e.deltaMode === 2 ? pageHeight : 1;
  return { x: e.deltaX * unit, y: e.deltaY * unit };
}

// Scrolls by a movement along both axes, each axis on its own target.
export function scrollBy(doc: Document, point: Point, move: Point): void {
  for (const axis of ["x", "y"] as const) {
    const d = move[axis];
    if (d === 0) continue;
    const el = scrollTarget(doc, point, axis, d);
    if (!el) continue;
    if (axis === "x") el.scrollLeft += d;
    else el.scrollTop += d;
  }
}

// A press becomes a drag once it has moved this far.
export const dragThreshold = 4;
export const movedEnough = (a: Point, b: Point): boolean => Math.hypot(b.x - a.x, b.y - a.y) >= dragThreshold;
