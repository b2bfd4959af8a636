// The distances shown while Alt is held: from the selected layer to the hovered one, or to its
// parent. Lines in canvas units with the value each shows.
import type { Rect } from "../../geometry/viewport";
import type { Line } from "./geometry";

export interface DistanceLine extends Line {
  value: number;
}

const contains = (o: Rect, i: Rect) =>
  i.x >= o.x && i.y >= o.y && i.x + i.width <= o.x + o.width && i.y + i.height <= o.y + o.height;

const line = (x1: number, y1: number, x2: number, y2: number): DistanceLine => ({
  x1,
  y1,
  x2,
  y2,
  value: Math.round(Math.abs(x2 - x1) + Math.abs(y2 - y1)),
});

// What the distances measure to: the hovered node when it is not selected, else the parent.
export function distanceTarget(hovered: string | null, selection: string[], parent: string | null): string | null {
  if (hovered && !selection.includes(hovered)) return hovered;
  return parent;
}

// When one box holds the other, four lines from the inner box's sides out to the outer box's
// along the inner box's centre lines; otherwise one horizontal and one vertical line across the
// gaps between them, at the middle of their overlap (or halfway between their centres). Lines of
// length 0 are left out.
export function distanceLines(a: Rect, b: Rect): DistanceLine[] {
  let out: DistanceLine[];
  const inner = contains(b, a) ? a : contains(a, b) ? b : null;
  if (inner) {
    const outer = inner === a ? b : a;
    const cx = inner.x + inner.width / 2;
    const cy = inner.y + inner.height / 2;
    out = [
      line(outer.x, cy, inner.x, cy),
      line(inner.x + inner.width, cy, outer.x + outer.width, cy),
      line(cx, outer.y, cx, inner.y),
      line(cx, inner.y + inner.height, cx, outer.y + outer.height),
    ];
  } else {
    out = [];
    const mid = (s1: number, l1: number, s2: number, l2: number) => {
      const lo = Math.max(s1, s2);
      const hi = Math.min(s1 + l1, s2 + l2);
      return lo <= hi ? (lo + hi) / 2 : (s1 + l1 / 2 + s2 + l2 / 2) / 2;
    };
    const y = mid(a.y, a.height, b.y, b.height);
    if (a.x + a.width < b.x) out.push(line(a.x + a.width, y, b.x, y));
    else if (b.x + b.width < a.x) out.push(line(b.x + b.width, y, a.x, y));
    const x = mid(a.x, a.width, b.x, b.width);
    if (a.y + a.height < b.y) out.push(line(x, a.y + a.height, x, b.y));
    else if (b.y + b.height < a.y) out.push(line(x, b.y + b.height, x, a.y));
  }
  return out.filter((l) => l.value > 0);
}
