// The box a top-level group is drawn in. The layout sizes a group by its children's boxes, but a
// box further down (a grandchild placed outside its own parent) can still reach past it; the
// group's frame is widened to the right and the bottom to take in the boxes of everything inside
// it, or it would cut that off. Its origin never moves: the group's document starts there.
import type { HitBox } from "./hitTest";
import type { Rect } from "../geometry/viewport";

export function drawnGroupBox(box: Rect, inside: readonly HitBox[]): Rect {
  let right = box.x + box.width;
  let bottom = box.y + box.height;
  for (const b of inside) {
    right = Math.max(right, b.x + b.width);
    bottom = Math.max(bottom, b.y + b.height);
  }
  return { x: box.x, y: box.y, width: right - box.x, height: bottom - box.y };
}
