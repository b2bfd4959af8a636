// Screens (the frames a prototype can open), the destinations offered to a node, flow names and
// the scrolling members of a node. Pure.
import { findById, isInstance, type DocNode } from "../document/expand";
import { sizingOf } from "../editor/sizing";
import type { Rect } from "../geometry/viewport";

export interface PageScreens {
  id: string;
  name: string;
  children: DocNode[];
}

const notScreens = new Set(["note", "prompt", "context", "connection", "script"]);

const isFrameLike = (node: DocNode, all: DocNode[]): boolean => {
  if (node.type === "frame") return true;
  if (!isInstance(node) || typeof node.ref !== "string") return false;
  return findById(all, node.ref)?.type === "frame";
};

/** What a page's top-level node is to the prototype: a screen, a component drawn like one (links
 *  from its layers are shown while it holds the selection), or nothing. */
export function screenKind(node: DocNode, all: DocNode[]): "screen" | "component" | null {
  if (typeof node.id !== "string" || node.id === "" || node.componentSet === true) return null;
  if (typeof node.type === "string" && notScreens.has(node.type)) return null;
  if (!isFrameLike(node, all)) return null;
  return node.reusable === true ? "component" : "screen";
}

export const isScreen = (node: DocNode, all: DocNode[]): boolean => screenKind(node, all) === "screen";

export const screensOf = (page: PageScreens, all: DocNode[]): DocNode[] => page.children.filter((n) => n && isScreen(n, all));

export const nodeLabel = (n: DocNode): string => (typeof n.name === "string" && n.name !== "" ? n.name : String(n.type ?? n.id));

export interface Destination {
  id: string;
  name: string;
}

export interface DestinationGroup {
  page: { id: string; name: string };
  screens: Destination[];
}

/** The page holding the top-level node of `id` (a node id or an instance path). */
export function pageOf(pages: PageScreens[], id: string): PageScreens | null {
  const head = id.split("/")[0];
  return pages.find((p) => findById(p.children, head) !== null) ?? null;
}

/** The id of the page's top-level node that holds `id` (a node id or an instance path). */
export function topLevelOf(page: PageScreens, id: string): string | null {
  const head = id.split("/")[0];
  return page.children.find((n) => n && findById([n], head) !== null)?.id ?? null;
}

// True when the node or one of its ancestors on the page is a component.
function insideComponent(page: PageScreens, id: string): boolean {
  const walk = (list: DocNode[], under: boolean): boolean | null => {
    for (const n of list) {
      if (!n || typeof n !== "object") continue;
      const here = under || n.reusable === true;
      if (n.id === id) return here;
      const hit = walk(Array.isArray(n.children) ? n.children : [], here);
      if (hit !== null) return hit;
    }
    return null;
  };
  return walk(page.children, false) === true;
}

/** The screens a node may link to, grouped by page: a layer of a component or an instance may be
 *  placed anywhere, so it is offered every page's screens; any other node only the other screens
 *  of its own page. */
export function destinationsFor(pages: PageScreens[], id: string, all: DocNode[]): DestinationGroup[] {
  const home = pageOf(pages, id);
  const group = (p: PageScreens, skip: string | null): DestinationGroup => ({
    page: { id: p.id, name: p.name },
    screens: screensOf(p, all).filter((s) => s.id !== skip).map((s) => ({ id: s.id, name: nodeLabel(s) })),
  });
  const anywhere = id.includes("/") || (home !== null && insideComponent(home, id));
  const groups = anywhere ? pages.map((p) => group(p, null)) : home ? [group(home, topLevelOf(home, id))] : [];
  return groups.filter((g) => g.screens.length > 0);
}

export const firstDestination = (groups: DestinationGroup[]): string | null => groups[0]?.screens[0]?.id ?? null;

/** How the chosen destination reads: one of the offered screens, a frame elsewhere, a frame that
 *  is gone, or none yet. */
export type DestinationState =
  | { kind: "none" }
  | { kind: "offered"; id: string }
  | { kind: "elsewhere"; id: string; label: string }
  | { kind: "missing"; id: string };

export function destinationState(groups: DestinationGroup[], pages: PageScreens[], destination: string | undefined): DestinationState {
  if (destination === undefined || destination === "") return { kind: "none" };
  if (groups.some((g) => g.screens.some((s) => s.id === destination))) return { kind: "offered", id: destination };
  for (const p of pages) {
    const found = findById(p.children, destination);
    if (found) return { kind: "elsewhere", id: destination, label: `${nodeLabel(found)} (${p.name})` };
  }
  return { kind: "missing", id: destination };
}

export const elsewhereNote = "This frame is on another page; a prototype only opens frames on its own page.";
export const missingNote = "This link leads nowhere: its frame is gone.";

// ---- flows ----

/** Every flow name in use on the pages' screens. */
export function flowNames(pages: PageScreens[]): string[] {
  const out: string[] = [];
  for (const p of pages) for (const n of p.children) if (n && typeof n.flowStart === "string") out.push(n.flowStart);
  return out;
}

/** "Flow N" with the first N from 1 not in use. */
export function nextFlowName(used: string[]): string {
  const taken = new Set(used);
  let n = 1;
  while (taken.has(`Flow ${n}`)) n++;
  return `Flow ${n}`;
}

/** A rename that is worth writing: trimmed, not empty and different. */
export function flowRename(current: string, typed: string): string | null {
  const name = typed.trim();
  return name === "" || name === current ? null : name;
}

// ---- scrolling ----

export type Overflow = "scroll-x" | "scroll-y" | "scroll";

export const overflowOptions: { value: "none" | Overflow; label: string }[] = [
  { value: "none", label: "No scrolling" },
  { value: "scroll-x", label: "Horizontal" },
  { value: "scroll-y", label: "Vertical" },
  { value: "scroll", label: "Both" },
];

export const overflowOf = (node: DocNode): Overflow | null =>
  node.overflow === "scroll-x" || node.overflow === "scroll-y" || node.overflow === "scroll" ? node.overflow : null;

// An axis that grows with its content (or has no size) never scrolls; a variable is trusted.
function hugs(node: DocNode, axis: "width" | "height"): boolean {
  const v = node[axis];
  if (typeof v === "string" && v.startsWith("$")) return false;
  if (v === 0) return true;
  return sizingOf(node, axis) === "Hug";
}

/** The warning for a scrolling frame whose scrolling axis follows its content, or null. */
export function overflowWarning(node: DocNode): string | null {
  const overflow = overflowOf(node);
  if (!overflow) return null;
  const across = overflow !== "scroll-y" && hugs(node, "width");
  const down = overflow !== "scroll-x" && hugs(node, "height");
  if (across && down) return "Hugs its content, so it never scrolls; give it a fixed or fill width and height.";
  if (across) return "Hugs its content across, so it never scrolls; give it a fixed or fill width.";
  if (down) return "Hugs its content down, so it never scrolls; give it a fixed or fill height.";
  return null;
}

/** The edge a fixed layer keeps to: its vertical constraint when top or bottom, else the half of
 *  the screen its centre lies in. */
export function fixedSide(node: DocNode, box: Rect | undefined, screen: Rect | undefined): "top" | "bottom" {
  const c = node.constraints;
  const vertical = typeof c === "object" && c !== null ? (c as Record<string, unknown>).vertical : undefined;
  if (vertical === "top" || vertical === "bottom") return vertical;
  if (box && screen && box.y + box.height / 2 > screen.y + screen.height / 2) return "bottom";
  return "top";
}

export const fixedNote = (side: "top" | "bottom") => `Sticks to the ${side} of the screen.`;
