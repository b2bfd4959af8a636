// What the player's stage holds, worked out from the player's state: the slots on stage with their
// places and stacking, the screens kept loaded one step away, the backdrops under overlays and the
// boxes of the hotspot hints. Pure: the view draws what these return.
import type { Point, Rect, Size } from "../geometry/viewport";
import type { Hotspot, Screen } from "./model";
import { step, type Motion, type OpenOverlay } from "./player";
import { overlayPlace, shownSize, type ScreenLayout } from "./layout";
import type { SlotRole } from "./ScreenSlot";

export interface Use {
  key: string;
  index: number;
  role: SlotRole;
  place: Rect;
  z: number;
}

export const inside = (r: DOMRect | Rect, p: Point): boolean => {
  const x = "left" in r ? r.left : r.x;
  const y = "top" in r ? r.top : r.y;
  return p.x >= x && p.x <= x + r.width && p.y >= y && p.y <= y + r.height;
};

// The overlays drawn: the open ones, and the one closing while its motion plays.
const stackedOverlays = (overlays: OpenOverlay[], motion: Motion | null): OpenOverlay[] =>
  motion?.kind === "close" ? [...overlays, motion.overlay] : overlays;

// The slots on stage, each with its place in the screen area (stage pixels) and its stacking.
export function usesOf(screens: Screen[], base: number, overlays: OpenOverlay[], motion: Motion | null, layout: ScreenLayout): Use[] {
  const counts = new Map<string, number>();
  const keyOf = (index: number) => {
    const id = screens[index].id;
    const n = (counts.get(id) ?? 0) + 1;
    counts.set(id, n);
    return n === 1 ? id : `${id}#${n}`;
  };
  const sized = (index: number): Size | null => {
    const r = screens[index]?.render;
    if (!r) return null;
    const s = shownSize(r.box);
    return { width: s.width * layout.scale, height: s.height * layout.scale };
  };
  const area = { width: layout.screen.width, height: layout.screen.height };
  const out: Use[] = [];
  out.push({ key: keyOf(base), index: base, role: "screen", place: { x: 0, y: 0, ...area }, z: 2 });
  if (motion?.kind === "screen" && motion.from !== base && screens[motion.from]?.render) {
    const s = sized(motion.from)!;
    out.push({ key: keyOf(motion.from), index: motion.from, role: "leaving", place: { x: 0, y: 0, ...s }, z: 1 });
  }
  const stacked = stackedOverlays(overlays, motion);
  stacked.forEach((o, i) => {
    const s = sized(o.index);
    if (!s) return;
    const closing = motion?.kind === "close" && i === stacked.length - 1;
    out.push({ key: keyOf(o.index), index: o.index, role: closing ? "closing" : "overlay", place: overlayPlace(area, s, o.position), z: 12 + 3 * i });
  });
  return out;
}

export interface Nearby {
  screens: Screen[];
  base: number | null;
  // The screen shown on top: the top overlay's, else the base.
  active: number | null;
  indexOf: Map<string, number>;
  count: number;
  deck: boolean;
  first: number | null;
  uses: Use[];
}

// Screens one step away stay loaded: where the active screen's hotspots and timer lead, and the
// neighbours; none already on stage.
export function nearbyScreens({ screens, base, active, indexOf, count, deck, first, uses }: Nearby): Set<number> {
  const want = new Set<number>();
  if (base === null) return want;
  const r = screens[active ?? base]?.render;
  for (const h of r?.hotspots ?? []) for (const x of h.reactions) if (x.destination) want.add(indexOf.get(x.destination) ?? -1);
  if (r?.afterDelay?.destination) want.add(indexOf.get(r.afterDelay.destination) ?? -1);
  for (const d of [1, -1] as const) want.add(step(base, count, d, deck) ?? -1);
  if (first !== null) want.add(first);
  want.delete(-1);
  for (const u of uses) want.delete(u.index);
  return want;
}

// Every slot in the page: the uses on stage and the ready screens, in a stable order.
export function slotsInPage(uses: Use[], ready: Set<number>, screens: Screen[], scale: number | undefined): (Use & { order: number })[] {
  const used = new Set(uses.map((u) => u.key));
  const list: (Use & { order: number })[] = uses.map((u) => ({ ...u, order: u.index + (u.key.includes("#") ? 0.5 : 0) }));
  for (const i of ready) {
    const key = screens[i].id;
    if (used.has(key) || !screens[i].render) continue;
    // Laid out and painted at its own size under everything, but not shown: turning it into the
    // screen costs no paint of its document.
    const shown = shownSize(screens[i].render!.box);
    const s = scale ?? 0;
    const place = { x: 0, y: 0, width: shown.width * s, height: shown.height * s };
    list.push({ key, index: i, role: "ready", place, z: 0, order: i });
  }
  // A stable order keeps each frame where it is in the page, so none reloads when roles change.
  return list.sort((a, b) => a.order - b.order || a.key.localeCompare(b.key));
}

export interface Backdrop {
  // The overlay's place in the stack; its dim and catcher sit just under its slot.
  level: number;
  dim: boolean;
  // The dim fading out with its closing overlay.
  closing: boolean;
  // Catches clicks outside an overlay that closes on them.
  catcher: boolean;
}

export function backdropsOf(overlays: OpenOverlay[], motion: Motion | null): Backdrop[] {
  const stacked = stackedOverlays(overlays, motion);
  return stacked.map((o, i) => {
    const closing = motion?.kind === "close" && i === stacked.length - 1;
    return { level: i, dim: o.dim, closing, catcher: o.closeOnOutside && !closing };
  });
}

// A hotspot's hint in stage pixels: its box in the screen's document (the element's own box when
// the document shows it, else the render's box less the scroll), placed and scaled as its slot.
export function hintRect(h: Hotspot, screenBox: Rect, scroll: Point, shown: DOMRect | null, place: Rect, scale: number): Rect {
  const r: Rect = shown
    ? { x: shown.left, y: shown.top, width: shown.width, height: shown.height }
    : { x: h.box.x - screenBox.x - scroll.x, y: h.box.y - screenBox.y - scroll.y, width: h.box.width, height: h.box.height };
  return { x: place.x + r.x * scale, y: place.y + r.y * scale, width: r.width * scale, height: r.height * scale };
}
