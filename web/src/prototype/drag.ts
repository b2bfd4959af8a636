// Dragging links of the selected node: its grips (the end of each of its links and the new-link
// handle), which grip a press takes, which screen a drag points at, and the list a release makes.
// Pure; coordinates are the link layer's (canvas units times the zoom).
import type { Point, Rect } from "../geometry/viewport";
import { hasDestination, linkFromHandle, moveLinkEnd, type Reaction } from "./reactions";
import { colourFor, route } from "./routes";

export type Grip =
  | { kind: "end"; index: number; destination: string; at: Point; colour: string }
  | { kind: "new"; at: Point };

export const gripReach = 8;
export const handleOffset = 16;

/** The grips of a node with box `from`: one at the end of each link whose destination has a
 *  box, then the new-link handle right of the box at its vertical middle. */
export function gripsOf(from: Rect, reactions: Reaction[], boxes: Map<string, Rect>, order: string[]): Grip[] {
  const out: Grip[] = [];
  reactions.forEach((r, index) => {
    if (!hasDestination(r.action) || r.destination === undefined) return;
    const to = boxes.get(r.destination);
    if (!to) return;
    out.push({ kind: "end", index, destination: r.destination, at: route(from, to).end, colour: colourFor(r.destination, order) });
  });
  out.push({ kind: "new", at: { x: from.x + from.width + handleOffset, y: from.y + from.height / 2 } });
  return out;
}

/** The grip nearest to p within reach, or null. */
export function gripAt(grips: Grip[], p: Point): Grip | null {
  let best: Grip | null = null;
  let bestD = Infinity;
  for (const g of grips) {
    const d = Math.hypot(g.at.x - p.x, g.at.y - p.y);
    if (d <= gripReach && d < bestD) {
      best = g;
      bestD = d;
    }
  }
  return best;
}

/** The screen under p a link can go to: not the source's own screen; the topmost wins. */
export function targetAt(boxes: Map<string, Rect>, p: Point, sourceScreen: string): string | null {
  let hit: string | null = null;
  for (const [id, b] of boxes) {
    if (id === sourceScreen) continue;
    if (p.x >= b.x && p.x <= b.x + b.width && p.y >= b.y && p.y <= b.y + b.height) hit = id;
  }
  return hit;
}

/** The list after a drag ends on `target` (null: empty canvas); null when nothing changes. */
export function releaseList(grip: Grip, list: Reaction[], target: string | null): Reaction[] | null {
  if (grip.kind === "new") return target === null ? null : linkFromHandle(list, target);
  return moveLinkEnd(list, grip.index, target);
}
