// The keyframes of screen and overlay transitions, and the plan of a smart animate between two
// render records. Pure: the player plays them with element animations.
import type { Rect, Size } from "../geometry/viewport";
import type { Transition } from "./model";

export const easing = "cubic-bezier(.4,0,.2,1)";

export interface Frames {
  // The entering element's keyframes; null when nothing moves.
  enter: Keyframe[] | null;
  // The leaving screen's keyframes (push only).
  leave: Keyframe[] | null;
}

const at = (x: number, y: number): string => `translate(${x}px, ${y}px)`;

// Where a sliding element starts: "left" moves in from the right, "up" from below.
function startOffset(t: Transition, size: Size): [number, number] | null {
  switch (t) {
    case "slide-left":
    case "push-left":
      return [size.width, 0];
    case "slide-right":
    case "push-right":
      return [-size.width, 0];
    case "slide-up":
      return [0, size.height];
    case "slide-down":
      return [0, -size.height];
    default:
      return null;
  }
}

// The keyframes of a transition for an element of the given (stage) size. Smart animate falls back
// to a fade here; its element moves come from smartPlan.
export function transitionFrames(t: Transition, size: Size): Frames {
  if (t === "instant") return { enter: null, leave: null };
  if (t === "dissolve" || t === "smart") return { enter: [{ opacity: 0 }, { opacity: 1 }], leave: null };
  const from = startOffset(t, size);
  if (!from) return { enter: null, leave: null };
  const enter = [{ transform: at(from[0], from[1]) }, { transform: at(0, 0) }];
  const leave = t.startsWith("push-") ? [{ transform: at(0, 0) }, { transform: at(-from[0], -from[1]) }] : null;
  return { enter, leave };
}

export interface SmartMove {
  id: string;
  dx: number;
  dy: number;
  // 1 unless the element has no matched descendant.
  sx: number;
  sy: number;
}

export interface SmartPlan {
  moves: SmartMove[];
  // Unmatched elements of the new screen whose ancestors all matched.
  fades: string[];
}

export interface SmartSide {
  box: Rect;
  boxes: ReadonlyMap<string, Rect>;
  names: ReadonlyMap<string, string>;
}

const parentPath = (path: string): string | null => {
  const i = path.lastIndexOf("/");
  return i < 0 ? null : path.slice(0, i);
};

const near = (a: number, b: number) => Math.abs(a - b) < 0.01;

// Matches the layers of two screens by name path. Each matched layer moves from its old place
// relative to its nearest matched ancestor (the screen itself when none) and, without matched
// descendants, also scales from its old size.
export function smartPlan(from: SmartSide, to: SmartSide): SmartPlan {
  const oldByPath = new Map<string, string>();
  for (const [id, path] of from.names) if (from.boxes.has(id)) oldByPath.set(path, id);
  const newByPath = new Map<string, string>();
  for (const [id, path] of to.names) if (to.boxes.has(id)) newByPath.set(path, id);
  // New path -> old id, for the layers present on both sides.
  const matched = new Map<string, string>();
  for (const path of newByPath.keys()) {
    const oldId = oldByPath.get(path);
    if (oldId !== undefined) matched.set(path, oldId);
  }
  const withMatchedChild = new Set<string>();
  for (const path of matched.keys()) {
    for (let p = parentPath(path); p !== null; p = parentPath(p)) withMatchedChild.add(p);
  }
  const moves: SmartMove[] = [];
  const fades: string[] = [];
  for (const [path, newId] of newByPath) {
    const oldId = matched.get(path);
    if (oldId === undefined) {
      // Fades in only when every ancestor that has a layer of its own was matched.
      let ancestorsMatched = true;
      for (let p = parentPath(path); p !== null; p = parentPath(p)) {
        if (newByPath.has(p) && !matched.has(p)) {
          ancestorsMatched = false;
          break;
        }
      }
      if (ancestorsMatched) fades.push(newId);
      continue;
    }
    let anchor = parentPath(path);
    while (anchor !== null && !matched.has(anchor)) anchor = parentPath(anchor);
    const oldOrigin = anchor === null ? from.box : from.boxes.get(matched.get(anchor)!)!;
    const newOrigin = anchor === null ? to.box : to.boxes.get(newByPath.get(anchor)!)!;
    const o = from.boxes.get(oldId)!;
    const n = to.boxes.get(newId)!;
    const dx = o.x - oldOrigin.x - (n.x - newOrigin.x);
    const dy = o.y - oldOrigin.y - (n.y - newOrigin.y);
    const leaf = !withMatchedChild.has(path);
    const sx = leaf && n.width > 0 ? o.width / n.width : 1;
    const sy = leaf && n.height > 0 ? o.height / n.height : 1;
    if (near(dx, 0) && near(dy, 0) && near(sx, 1) && near(sy, 1)) continue;
    moves.push({ id: newId, dx, dy, sx, sy });
  }
  return { moves, fades };
}

// The first keyframe of a smart move for an element whose transform origin lies at (ox, oy) of
// its box: the scale acts about the top-left corner. It is added to the element's own transform.
export function smartStart(m: SmartMove, ox: number, oy: number): string {
  const tx = m.dx - ox * (1 - m.sx);
  const ty = m.dy - oy * (1 - m.sy);
  return `translate(${tx}px, ${ty}px) scale(${m.sx}, ${m.sy})`;
}
export const smartEnd = "translate(0px, 0px) scale(1, 1)";
