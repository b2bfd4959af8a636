// Snapping a moving rectangle to the edges and centres of targets and to the equal spacing of its
// siblings, with the guide lines and spacing marks that show what it snapped to.
import type { Rect } from "../../geometry/viewport";
import type { Line } from "./geometry";

export type Axis = "x" | "y";

const start = (r: Rect, a: Axis) => (a === "x" ? r.x : r.y);
const size = (r: Rect, a: Axis) => (a === "x" ? r.width : r.height);
const end = (r: Rect, a: Axis) => start(r, a) + size(r, a);
const other = (a: Axis): Axis => (a === "x" ? "y" : "x");
const stops = (r: Rect, a: Axis) => [start(r, a), start(r, a) + size(r, a) / 2, end(r, a)];
// Overlap on an axis with some length (touching edges do not count).
const overlaps = (p: Rect, q: Rect, a: Axis) => start(p, a) < end(q, a) && start(q, a) < end(p, a);

export interface Gap {
  axis: Axis;
  a: Rect; // before
  b: Rect; // after
  size: number;
}

export interface SpacingMark extends Line {
  gap: number;
}

// Siblings prepared once per gesture: sorted along each axis with the gaps between neighbours
// (pairs overlapping on the other axis with no sibling between them).
export interface SpacingIndex {
  sorted: Record<Axis, Rect[]>;
  gaps: Record<Axis, Gap[]>;
  // The distinct gap sizes, in the order first met.
  sizes: Record<Axis, number[]>;
}

export function spacingIndex(siblings: Rect[]): SpacingIndex {
  const build = (a: Axis) => {
    const sorted = [...siblings].sort((p, q) => start(p, a) - start(q, a));
    const gaps: Gap[] = [];
    sorted.forEach((p, i) => {
      // The nearest sibling after p that is beside it; sorted by start, the first found is nearest.
      let j = i + 1;
      while (j < sorted.length && !(start(sorted[j], a) >= end(p, a) && overlaps(p, sorted[j], other(a)))) j++;
      if (j >= sorted.length) return;
      const q = sorted[j];
      for (let k = i + 1; k < j; k++) {
        const c = sorted[k];
        if (start(c, a) >= end(p, a) && end(c, a) <= start(q, a) && overlaps(c, q, other(a))) return;
      }
      gaps.push({ axis: a, a: p, b: q, size: start(q, a) - end(p, a) });
    });
    return { sorted, gaps, sizes: [...new Set(gaps.map((g) => g.size))] };
  };
  const x = build("x");
  const y = build("y");
  return { sorted: { x: x.sorted, y: y.sorted }, gaps: { x: x.gaps, y: y.gaps }, sizes: { x: x.sizes, y: y.sizes } };
}

interface Neighbours {
  before: Rect | null;
  after: Rect | null;
}

// The nearest siblings before and after the rectangle along an axis, among those beside it.
function neighbours(r: Rect, a: Axis, ix: SpacingIndex): Neighbours {
  let before: Rect | null = null;
  let after: Rect | null = null;
  const mid = start(r, a) + size(r, a) / 2;
  for (const s of ix.sorted[a]) {
    if (!overlaps(s, r, other(a))) continue;
    const c = start(s, a) + size(s, a) / 2;
    if (c < mid) {
      if (!before || end(s, a) > end(before, a)) before = s;
    } else if (c > mid && (!after || start(s, a) < start(after, a))) after = s;
  }
  return { before, after };
}

interface AxisSnap {
  delta: number; // change of the rectangle's start
  dist: number;
}

// The targets' starts, centres and ends along each axis, sorted, made once per list of targets (a
// gesture keeps its list for all its moves): a pointer move then looks only at the stops near its
// own, not at every one of thousands of siblings.
interface AxisStops {
  values: Float64Array;
  // Where each value comes from: target index × 3 + which stop (start, centre, end).
  from: Int32Array;
}
interface StopIndex {
  length: number;
  x: AxisStops;
  y: AxisStops;
}
const stopIndexes = new WeakMap<Rect[], StopIndex>();

function stopIndex(targets: Rect[]): StopIndex {
  const known = stopIndexes.get(targets);
  if (known && known.length === targets.length) return known;
  const axis = (a: Axis): AxisStops => {
    const from = Array.from({ length: targets.length * 3 }, (_, i) => i);
    const value = (i: number) => stops(targets[Math.floor(i / 3)], a)[i % 3];
    const values = from.map(value);
    from.sort((p, q) => values[p] - values[q] || p - q);
    return { values: Float64Array.from(from, (i) => values[i]), from: Int32Array.from(from) };
  };
  const ix = { length: targets.length, x: axis("x"), y: axis("y") };
  stopIndexes.set(targets, ix);
  return ix;
}

function lowerBound(values: Float64Array, v: number): number {
  let lo = 0;
  let hi = values.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (values[mid] < v) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

// Calls visit for each stop of the targets along the axis within t of v (the window is searched
// a little wider, and the distance checked exactly, so rounding cannot drop one).
function eachStopNear(targets: Rect[], a: Axis, v: number, t: number, visit: (stop: number, from: number) => void): void {
  const { values, from } = stopIndex(targets)[a];
  const slack = 1e-9 * (1 + Math.abs(v) + t);
  for (let i = lowerBound(values, v - t - slack); i < values.length && values[i] <= v + t + slack; i++) {
    if (Math.abs(values[i] - v) <= t) visit(values[i], from[i]);
  }
}

export interface StopSnap {
  delta: number; // to add to v
  dist: number;
  // Of equally near stops the first target's first stop wins, as a scan of the targets in order would.
  order: number;
}

// The stop of the targets along the axis nearest to v, within t.
export function nearestStop(targets: Rect[], a: Axis, v: number, t: number): StopSnap | null {
  let best: StopSnap | null = null;
  eachStopNear(targets, a, v, t, (stop, from) => {
    const d = Math.abs(stop - v);
    if (!best || d < best.dist || (d === best.dist && from < best.order)) best = { delta: stop - v, dist: d, order: from };
  });
  return best;
}

function edgeSnap(r: Rect, a: Axis, targets: Rect[], t: number): AxisSnap | null {
  let best: AxisSnap | null = null;
  let bestOrder = Infinity;
  stops(r, a).forEach((m, which) => {
    const near = nearestStop(targets, a, m, t);
    if (!near) return;
    const order = near.order * 3 + which;
    if (!best || near.dist < best.dist || (near.dist === best.dist && order < bestOrder)) {
      best = { delta: near.delta, dist: near.dist };
      bestOrder = order;
    }
  });
  return best;
}

function spacingSnap(r: Rect, a: Axis, ix: SpacingIndex, t: number): AxisSnap | null {
  const { before, after } = neighbours(r, a, ix);
  const candidates: number[] = [];
  const gaps = ix.sizes[a];
  if (before) for (const g of gaps) candidates.push(end(before, a) + g);
  if (after) for (const g of gaps) candidates.push(start(after, a) - g - size(r, a));
  if (before && after) {
    const room = start(after, a) - end(before, a);
    if (room >= size(r, a)) candidates.push(end(before, a) + (room - size(r, a)) / 2);
  }
  let best: AxisSnap | null = null;
  for (const c of candidates) {
    const d = Math.abs(c - start(r, a));
    if (d <= t && (!best || d < best.dist)) best = { delta: c - start(r, a), dist: d };
  }
  return best;
}

export interface SnapInput {
  rect: Rect;
  targets: Rect[];
  spacing: SpacingIndex;
  threshold: number;
  locked?: Axis | null; // the axis a Shift drag keeps still: not snapped
}

export interface SnapResult {
  dx: number;
  dy: number;
  guides: Line[];
  marks: SpacingMark[];
}

export function snapRect({ rect, targets, spacing, threshold, locked = null }: SnapInput): SnapResult {
  const delta: Record<Axis, number> = { x: 0, y: 0 };
  for (const a of ["x", "y"] as Axis[]) {
    if (locked === a) continue;
    const edge = edgeSnap(rect, a, targets, threshold);
    const eq = spacingSnap(rect, a, spacing, threshold);
    const win = eq && (!edge || eq.dist < edge.dist) ? eq : edge;
    if (win) delta[a] = win.delta;
  }
  const r = { ...rect, x: rect.x + delta.x, y: rect.y + delta.y };
  return { dx: delta.x, dy: delta.y, guides: guidesFor(r, targets), marks: marksFor(r, spacing) };
}

// A guide for each start, centre or end of the rectangle that lines up within 0.5 with targets,
// spanning the rectangle and those targets.
export function guidesFor(r: Rect, targets: Rect[]): Line[] {
  const out: Line[] = [];
  for (const a of ["x", "y"] as Axis[]) {
    const o = other(a);
    for (const v of stops(r, a)) {
      let lo = start(r, o);
      let hi = end(r, o);
      let hit = false;
      eachStopNear(targets, a, v, 0.5, (_, from) => {
        const tg = targets[Math.floor(from / 3)];
        hit = true;
        lo = Math.min(lo, start(tg, o));
        hi = Math.max(hi, end(tg, o));
      });
      if (!hit) continue;
      out.push(a === "x" ? { x1: v, y1: lo, x2: v, y2: hi } : { x1: lo, y1: v, x2: hi, y2: v });
    }
  }
  return out;
}

const mark = (a: Axis, p: Rect, q: Rect): SpacingMark => {
  const o = other(a);
  const lo = Math.max(start(p, o), start(q, o));
  const hi = Math.min(end(p, o), end(q, o));
  const mid = (lo + hi) / 2;
  const gap = start(q, a) - end(p, a);
  return a === "x" ? { x1: end(p, a), y1: mid, x2: start(q, a), y2: mid, gap } : { x1: mid, y1: end(p, a), x2: mid, y2: start(q, a), gap };
};

// The distance lines of the rectangle's gaps to its neighbours and of the sibling gaps equal to
// them, only where at least two gaps have the same value (within 1). Of the sibling gaps, those
// next to the neighbours are shown, else the first equal one, so that a grid of equal gaps does
// not light up as a whole.
export function marksFor(r: Rect, ix: SpacingIndex): SpacingMark[] {
  const out: SpacingMark[] = [];
  const seen = new Set<string>();
  const add = (m: SpacingMark) => {
    const k = `${m.x1},${m.y1},${m.x2},${m.y2}`;
    if (seen.has(k)) return;
    seen.add(k);
    out.push(m);
  };
  for (const a of ["x", "y"] as Axis[]) {
    const { before, after } = neighbours(r, a, ix);
    const own: SpacingMark[] = [];
    if (before && end(before, a) <= start(r, a)) own.push(mark(a, before, r));
    if (after && start(after, a) >= end(r, a)) own.push(mark(a, r, after));
    for (const m of own) {
      const twin = own.some((o) => o !== m && Math.abs(o.gap - m.gap) <= 1);
      const equal = ix.gaps[a].filter((g) => Math.abs(g.size - m.gap) <= 1);
      const near = equal.filter((g) => g.b === before || g.a === after);
      const sib = near.length > 0 ? near : equal.slice(0, 1);
      if (!twin && sib.length === 0) continue;
      add(m);
      for (const g of sib) add(mark(a, g.a, g.b));
    }
  }
  return out;
}
