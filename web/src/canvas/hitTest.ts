// Which node a canvas point or a marquee lands on, and how deep a click selects.
import { chainOf, childIds, isHidden, isLocked, rankOf, type TreeIndex } from "../editor/tree";
import { intersects, type Point, type Rect } from "../geometry/viewport";

export interface HitBox extends Rect {
  id: string;
}

// The highest document-order rank wins; on equal rank the smaller (or equal) box later in the list.
export function hitTest(boxes: HitBox[], p: Point, ix: TreeIndex): string | null {
  let best: HitBox | null = null;
  let bestRank = -Infinity;
  for (const b of boxes) {
    if (p.x < b.x || p.y < b.y || p.x > b.x + b.width || p.y > b.y + b.height) continue;
    if (isLocked(ix, b.id)) continue;
    const r = rankOf(ix, b.id);
    if (best === null || r > bestRank || (r === bestRank && b.width * b.height <= best.width * best.height)) {
      best = b;
      bestRank = r;
    }
  }
  return best?.id ?? null;
}

// The node a click on hit t selects, given the primary selection s; deep (Mod) takes t itself.
export function selectionDepth(ix: TreeIndex | null, t: string, s: string | null, deep: boolean): string {
  if (deep || ix === null) return t;
  const chain = chainOf(ix, t);
  const fallback = chain.length > 1 ? chain[1] : chain[0];
  if (s === null) return fallback;
  const at = chain.indexOf(s);
  if (at >= 0) return at === 0 ? fallback : s;
  const other = chainOf(ix, s);
  let common = 0;
  while (common < chain.length && common < other.length && chain[common] === other[common]) common++;
  if (common === 0) return fallback;
  return chain[Math.min(common, chain.length - 1)];
}

// A double-click goes one level deeper than the selection.
export function deeperSelection(ix: TreeIndex | null, t: string, s: string | null): string {
  if (ix === null) return t;
  const chain = chainOf(ix, t);
  const at = s === null ? -1 : chain.indexOf(s);
  if (at < 0) return selectionDepth(ix, t, s, false);
  return chain[Math.min(at + 1, chain.length - 1)];
}

// The scope's direct children under a marquee, skipping hidden and locked ones; Shift adds them to
// the selection held at the press.
export function marqueeSelection(
  ix: TreeIndex,
  scope: string | null,
  rect: Rect,
  boxOf: (id: string) => Rect | undefined,
  held: string[] = [],
  shift = false,
): string[] {
  const hit = childIds(ix, scope).filter((id) => {
    const b = boxOf(id);
    return b !== undefined && !isHidden(ix, id) && !isLocked(ix, id) && intersects(b, rect);
  });
  if (!shift) return hit;
  const out = [...held];
  for (const id of hit) if (!out.includes(id)) out.push(id);
  return out;
}
