// What the player plays: the screens of a page with their render records, the flows that start on
// them and where playing begins.
import type { Rendered } from "../daemon/types";
import type { DocNode } from "../document/expand";
import { toRect, type Rect } from "../geometry/viewport";
import { isScreen } from "../prototype/screens";

export type Transition =
  | "instant" | "dissolve" | "smart"
  | "slide-left" | "slide-right" | "slide-up" | "slide-down"
  | "push-left" | "push-right";
export type OverlayPosition = "center" | "top" | "bottom";

export interface Reaction {
  trigger: "click" | "after-delay";
  action: "navigate" | "overlay" | "back" | "close";
  destination: string | null;
  delay: number;
  transition: Transition;
  duration: number;
  position: OverlayPosition;
  dim: boolean;
  closeOnOutside: boolean;
}

export interface Hotspot {
  id: string;
  // Page coordinates, like the render's box.
  box: Rect;
  reactions: Reaction[];
}

export interface ScreenRender {
  html: string;
  box: Rect;
  boxes: Map<string, Rect>;
  hotspots: Hotspot[];
  afterDelay: Reaction | null;
  flowStart: string | null;
  // Layer id -> its path of names below the screen.
  names: Map<string, string>;
}

export interface Screen {
  id: string;
  name: string;
  render: ScreenRender | null;
}

export interface Flow {
  index: number;
  label: string;
}

const transitions = new Set<string>([
  "instant", "dissolve", "smart", "slide-left", "slide-right", "slide-up", "slide-down", "push-left", "push-right",
]);
const actionsKnown = new Set<string>(["navigate", "overlay", "back", "close"]);
const positions = new Set<string>(["center", "top", "bottom"]);

const num = (v: unknown): number | null => (typeof v === "number" && Number.isFinite(v) ? v : null);

// One reaction as the render route hands it out, with the defaults of a written reaction filled in;
// null when its trigger or action is not one the player knows.
export function parseReaction(raw: unknown): Reaction | null {
  if (!raw || typeof raw !== "object") return null;
  const r = raw as Record<string, unknown>;
  const trigger = r.trigger === "after-delay" ? "after-delay" : r.trigger === "click" ? "click" : null;
  const action = typeof r.action === "string" && actionsKnown.has(r.action) ? (r.action as Reaction["action"]) : null;
  if (!trigger || !action) return null;
  const transition = typeof r.transition === "string" && transitions.has(r.transition) ? (r.transition as Transition) : "dissolve";
  const duration = transition === "instant" ? 0 : Math.max(0, num(r.duration) ?? 300);
  return {
    trigger,
    action,
    destination: typeof r.destination === "string" && r.destination !== "" ? r.destination : null,
    delay: Math.max(0, num(r.delay) ?? 800),
    transition,
    duration,
    position: typeof r.position === "string" && positions.has(r.position) ? (r.position as OverlayPosition) : "center",
    dim: r.dim !== false,
    closeOnOutside: r.closeOnOutside !== false,
  };
}

function parseHotspot(raw: unknown): Hotspot | null {
  if (!raw || typeof raw !== "object") return null;
  const h = raw as Record<string, unknown>;
  const box = toRect(h.box);
  if (typeof h.id !== "string" || !box) return null;
  const reactions = Array.isArray(h.reactions) ? h.reactions.map(parseReaction).filter((r): r is Reaction => r !== null) : [];
  return { id: h.id, box, reactions };
}

// A render record as the player reads it; null without a usable box.
export function toScreenRender(r: Rendered): ScreenRender | null {
  const box = toRect(r.box);
  if (!box) return null;
  const boxes = new Map<string, Rect>();
  for (const [id, raw] of Object.entries(r.boxes ?? {})) {
    const b = toRect(raw);
    if (b) boxes.set(id, b);
  }
  const hotspots = Array.isArray(r.hotspots) ? r.hotspots.map(parseHotspot).filter((h): h is Hotspot => h !== null) : [];
  const delayed = r.afterDelay && typeof r.afterDelay === "object" ? parseReaction((r.afterDelay as Record<string, unknown>).reaction) : null;
  const names = new Map<string, string>();
  for (const [id, path] of Object.entries(r.names ?? {})) if (typeof path === "string") names.set(id, path);
  return {
    html: r.html,
    box,
    boxes,
    hotspots,
    afterDelay: delayed && delayed.trigger === "after-delay" ? delayed : null,
    flowStart: typeof r.flowStart === "string" && r.flowStart.trim() !== "" ? r.flowStart : null,
    names,
  };
}

// The page's top-level nodes that can be presented: the prototype's screens, frames and instances
// of frames that are no component, in page order. A loose shape or text beside them is no screen.
// `all` is the whole document, where the components of instances are looked up.
export function presentableNodes(topLevel: readonly DocNode[], all: DocNode[]): DocNode[] {
  return topLevel.filter((n) => n && isScreen(n, all));
}

export const screenName = (n: DocNode): string =>
  typeof n.name === "string" && n.name !== "" ? n.name : typeof n.type === "string" ? n.type : "Frame";

// Screens that start a flow, labelled "<flow> · <frame name>".
export function flowsOf(screens: readonly Screen[]): Flow[] {
  const out: Flow[] = [];
  screens.forEach((s, index) => {
    const flow = s.render?.flowStart;
    if (flow) out.push({ index, label: `${flow} · ${s.name}` });
  });
  return out;
}

// Where playing starts: the given frame when it is a screen, else the first flow's screen, else
// the first screen; null without screens.
export function startIndex(screens: readonly Screen[], start: string | null | undefined): number | null {
  if (screens.length === 0) return null;
  const given = start ? screens.findIndex((s) => s.id === start) : -1;
  if (given >= 0) return given;
  const flow = flowsOf(screens)[0];
  return flow ? flow.index : 0;
}

// A slide deck: the document has no reaction on any node, wherever it sits (pages, components,
// instance overrides).
export function isDeck(root: unknown): boolean {
  const stack: unknown[] = [root];
  while (stack.length > 0) {
    const v = stack.pop();
    if (Array.isArray(v)) {
      for (const x of v) if (x && typeof x === "object") stack.push(x);
    } else if (v && typeof v === "object") {
      for (const [k, x] of Object.entries(v as Record<string, unknown>)) {
        if (k === "reactions" && Array.isArray(x) && x.length > 0) return false;
        if (x && typeof x === "object") stack.push(x);
      }
    }
  }
  return true;
}
