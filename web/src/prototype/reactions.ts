// Reactions as the editor reads and writes them: their defaults, their written form, their labels,
// who owns a node's list (the node itself, or an instance over its component) and the list changes
// the properties panel and the link drags make. Pure.
import { expandInstance, findById, isInstance, type DocNode } from "../document/expand";
import { lookupNode } from "../document/lookup";
import { isObject } from "../util/isObject";

export type Trigger = "click" | "after-delay";
export type Action = "navigate" | "overlay" | "back" | "close";
export type Transition =
  | "instant" | "dissolve" | "smart" | "slide-left" | "slide-right" | "slide-up" | "slide-down" | "push-left" | "push-right";
export type OverlayPosition = "center" | "top" | "bottom";

export interface Reaction {
  trigger: Trigger;
  action: Action;
  destination?: string;
  delay?: number;
  transition?: Transition;
  duration?: number;
  position?: OverlayPosition;
  dim?: boolean;
  closeOnOutside?: boolean;
}

export const defaultDelay = 800;
export const defaultDuration = 300;

export const triggerLabels: Record<Trigger, string> = { click: "On click", "after-delay": "After delay" };
export const actionLabels: Record<Action, string> = {
  navigate: "Navigate to", overlay: "Open overlay", back: "Back", close: "Close overlay",
};
export const transitionLabels: Record<Transition, string> = {
  instant: "Instant", dissolve: "Dissolve", smart: "Smart animate", "slide-left": "Slide left", "slide-right": "Slide right",
  "slide-up": "Slide up", "slide-down": "Slide down", "push-left": "Push left", "push-right": "Push right",
};
export const positionLabels: Record<OverlayPosition, string> = { center: "Center", top: "Top", bottom: "Bottom" };

const num = (v: unknown): number | undefined => (typeof v === "number" && Number.isFinite(v) ? v : undefined);

export const hasDestination = (a: Action): boolean => a === "navigate" || a === "overlay";

/** A reaction read from a document value; entries that are not reactions are left out. */
export function readReaction(v: unknown): Reaction | null {
  if (!isObject(v)) return null;
  const trigger = v.trigger === "after-delay" ? "after-delay" : v.trigger === "click" ? "click" : null;
  const action = typeof v.action === "string" && v.action in actionLabels ? (v.action as Action) : null;
  if (!trigger || !action) return null;
  const r: Reaction = { trigger, action };
  if (typeof v.destination === "string") r.destination = v.destination;
  if (num(v.delay) !== undefined) r.delay = num(v.delay);
  if (typeof v.transition === "string" && v.transition in transitionLabels) r.transition = v.transition as Transition;
  if (num(v.duration) !== undefined) r.duration = num(v.duration);
  if (v.position === "center" || v.position === "top" || v.position === "bottom") r.position = v.position;
  if (typeof v.dim === "boolean") r.dim = v.dim;
  if (typeof v.closeOnOutside === "boolean") r.closeOnOutside = v.closeOnOutside;
  return r;
}

export const readReactions = (v: unknown): Reaction[] =>
  Array.isArray(v) ? v.map(readReaction).filter((r): r is Reaction => r !== null) : [];

/** The reaction as it is stored: every member at its default is left out. */
export function writeReaction(r: Reaction): Reaction {
  const out: Reaction = { trigger: r.trigger, action: r.action };
  if (r.trigger === "after-delay" && r.delay !== undefined && r.delay !== defaultDelay) out.delay = r.delay;
  if (hasDestination(r.action) && r.destination !== undefined) out.destination = r.destination;
  if (r.action === "overlay") {
    if (r.position !== undefined && r.position !== "center") out.position = r.position;
    if (r.dim === false) out.dim = false;
    if (r.closeOnOutside === false) out.closeOnOutside = false;
  }
  if (r.transition !== undefined && r.transition !== "dissolve") out.transition = r.transition;
  if (r.duration !== undefined && r.transition !== "instant" && r.duration !== defaultDuration) out.duration = r.duration;
  return out;
}

export const delayOf = (r: Reaction): number => r.delay ?? defaultDelay;
export const transitionOf = (r: Reaction): Transition => r.transition ?? "dissolve";
export const durationOf = (r: Reaction): number => (transitionOf(r) === "instant" ? 0 : (r.duration ?? defaultDuration));

// ---- ownership ----

/** Who holds a node's reactions. An instance (or a layer inside one, named by its path) inherits
 *  its component's list and may override it; the override, when present, is what plays. */
export type Ownership =
  | { kind: "own"; reactions: Reaction[] }
  | { kind: "instance"; inherited: Reaction[]; override: Reaction[] | null };

export function effectiveReactions(o: Ownership): Reaction[] {
  if (o.kind === "own") return o.reactions;
  return o.override ?? o.inherited;
}

/** The reactions value an update writes for a changed list: an own list is removed when empty,
 *  an instance always keeps a list, since an empty one turns its component's interactions off. */
export function reactionsValue(o: Ownership, list: Reaction[]): Reaction[] | null {
  const written = list.map(writeReaction);
  if (o.kind === "own" && written.length === 0) return null;
  return written;
}

const reactionsOrNull = (v: unknown): Reaction[] | null => (Array.isArray(v) ? readReactions(v) : null);

/** The ownership of the node `id` (a node id or an instance path) on `page`; `all` is the whole
 *  document, where components are found. */
export function ownershipOf(page: DocNode[], id: string, all: DocNode[] = page): Ownership | null {
  const segs = id.split("/");
  if (segs.length === 1) {
    const node = findById(page, id);
    if (!node) return null;
    if (!isInstance(node)) return { kind: "own", reactions: readReactions(node.reactions) };
    const component = typeof node.ref === "string" ? findById(all, node.ref) : null;
    const bare: DocNode = { ...node };
    delete bare.reactions;
    const inherited = component ? readReactions(expandInstance(bare, id, all).reactions) : [];
    return { kind: "instance", inherited, override: reactionsOrNull(node.reactions) };
  }
  const top = findById(page, segs[0]);
  if (!top || !isInstance(top)) return null;
  const key = segs.slice(1).join("/");
  const descendants = isObject(top.descendants) ? top.descendants : {};
  const entry = isObject(descendants[key]) ? descendants[key] : null;
  const override = entry ? reactionsOrNull(entry.reactions) : null;
  // What the component gives this layer: the same path with this override's reactions taken away.
  let bare: DocNode = top;
  if (entry && "reactions" in entry) {
    const rest = { ...entry };
    delete rest.reactions;
    bare = { ...top, descendants: { ...descendants, [key]: rest } };
  }
  const shown = lookupNode([bare], id, all);
  if (!shown) return null;
  return { kind: "instance", inherited: readReactions(shown.reactions), override };
}

/** The note an instance's interactions carry, and the button that goes with it. */
export function instanceNote(o: Ownership): { text: string; button: "Reset to component" | "Turn off" } | null {
  if (o.kind !== "instance") return null;
  if (o.override !== null) {
    const off = o.override.length === 0 && o.inherited.length > 0;
    return {
      text: off ? "The component’s interactions are off for this instance." : "This instance overrides the component’s interactions.",
      button: "Reset to component",
    };
  }
  if (o.inherited.length > 0) return { text: "From the component. A change here applies to this instance only.", button: "Turn off" };
  return null;
}

/** True when nothing plays and nothing was turned off on purpose. */
export function nothingHappens(o: Ownership): boolean {
  if (effectiveReactions(o).length > 0) return false;
  return !(o.kind === "instance" && o.override !== null && o.inherited.length > 0);
}

// ---- list changes ----

/** "Add interaction": a click to the first destination, or a click going back without one. */
export function addInteraction(list: Reaction[], firstDestination: string | null): Reaction[] {
  const added: Reaction = firstDestination !== null
    ? { trigger: "click", action: "navigate", destination: firstDestination }
    : { trigger: "click", action: "back" };
  return [...list, added];
}

/** The triggers reaction `index` may choose: "After delay" only when it has it or no other has. */
export function triggerChoices(list: Reaction[], index: number): Trigger[] {
  if (list[index]?.trigger === "after-delay") return ["click", "after-delay"];
  return list.some((r) => r.trigger === "after-delay") ? ["click"] : ["click", "after-delay"];
}

/** Switches a reaction's action. Towards a destination action the old destination stays when
 *  there was one, else the first destination is taken; with none to take nothing changes. */
export function switchAction(r: Reaction, action: Action, firstDestination: string | null): Reaction | null {
  if (action === r.action) return null;
  const out: Reaction = { ...r, action };
  if (hasDestination(action)) {
    const kept = hasDestination(r.action) && r.destination !== undefined ? r.destination : firstDestination;
    if (kept === null) return null;
    out.destination = kept;
  } else {
    delete out.destination;
  }
  if (action !== "overlay") {
    delete out.position;
    delete out.dim;
    delete out.closeOnOutside;
  }
  return out;
}

export const replaceAt = (list: Reaction[], index: number, r: Reaction): Reaction[] => list.map((x, i) => (i === index ? r : x));
export const removeAt = (list: Reaction[], index: number): Reaction[] => list.filter((_, i) => i !== index);

/** Dropping the new-link handle on a screen: the first click navigation goes there, or one is
 *  added. Null when it already goes there. */
export function linkFromHandle(list: Reaction[], target: string): Reaction[] | null {
  const i = list.findIndex((r) => r.trigger === "click" && r.action === "navigate");
  if (i < 0) return [...list, { trigger: "click", action: "navigate", destination: target }];
  if (list[i].destination === target) return null;
  return replaceAt(list, i, { ...list[i], destination: target });
}

/** Dropping the end of link `index`: on a screen it points there, elsewhere the link goes. Null
 *  when nothing changes. */
export function moveLinkEnd(list: Reaction[], index: number, target: string | null): Reaction[] | null {
  const r = list[index];
  if (!r || !hasDestination(r.action)) return null;
  if (target === null) return removeAt(list, index);
  if (r.destination === target) return null;
  return replaceAt(list, index, { ...r, destination: target });
}

/** The after-delay badge's seconds: at most two decimals, trailing zeros dropped. */
export function secondsText(ms: number): string {
  return String(Math.round(ms / 10) / 100);
}

export function delayBadgeText(r: Reaction): string {
  const base = `⏱ ${secondsText(delayOf(r))}s`;
  if (r.action === "back") return `${base} · Back`;
  if (r.action === "close") return `${base} · Close`;
  return base;
}
