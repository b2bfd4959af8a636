// Point editing of a path node: its geometry mapped to canvas units through the viewBox, anchors
// and handles picked within 6 screen px, moved or deleted, and the result written back.
import type { EditOp } from "../../daemon/types";
import type { Point, Rect } from "../../geometry/viewport";
import { fmt, parsePath, pathBounds, writeSubpath, type Anchor, type Subpath } from "./pathData";

export const cannotEditPath = "This path cannot be edited point by point.";
export const pickRadius = 6; // screen px

export interface PathEdit {
  id: string;
  // The node's canvas box when the geometry was read.
  box: Rect;
  viewBox: [number, number, number, number] | null;
  strokeWidth: number | null;
  // A free node has its own x and y, which follow the path's new box.
  free: boolean;
  x: number;
  y: number;
  subpaths: Subpath[]; // canvas units
}

export interface Pick {
  sub: number;
  anchor: number;
  part: "anchor" | "in" | "out";
}

const finite = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

// A viewBox of four numbers, as a list or as text.
export function readViewBox(v: unknown): [number, number, number, number] | null {
  let parts: unknown[] | null = null;
  if (Array.isArray(v)) parts = v;
  else if (typeof v === "string") parts = v.trim().split(/[\s,]+/).map((s) => (s === "" ? NaN : Number(s)));
  if (!parts || parts.length !== 4 || !parts.every(finite)) return null;
  return parts as [number, number, number, number];
}

const mapPoint = (p: Point, f: (p: Point) => Point) => f(p);

function mapSubpaths(subpaths: Subpath[], f: (p: Point) => Point): Subpath[] {
  return subpaths.map((s) => ({
    closed: s.closed,
    anchors: s.anchors.map((a) => {
      const m = mapPoint(a, f);
      const out: Anchor = { x: m.x, y: m.y };
      if (a.in) out.in = f(a.in);
      if (a.out) out.out = f(a.out);
      return out;
    }),
  }));
}

// Reads a path node for point editing, or the reason it cannot be.
export function startPathEdit(
  id: string, node: Record<string, unknown>, box: Rect, free: boolean,
): { edit: PathEdit } | { error: string } {
  const g = node.geometry;
  const hasTransform = node.svgTransform !== undefined && node.svgTransform !== null && node.svgTransform !== "";
  if (typeof g !== "string" || hasTransform) return { error: cannotEditPath };
  const parsed = parsePath(g);
  if (!parsed) return { error: cannotEditPath };
  const vb = readViewBox(node.viewBox);
  const [vx, vy, vw, vh] = vb ?? [0, 0, finite(node.width) ? node.width : box.width, finite(node.height) ? node.height : box.height];
  const sx = vw !== 0 ? box.width / vw : 1;
  const sy = vh !== 0 ? box.height / vh : 1;
  const subpaths = mapSubpaths(parsed, (p) => ({ x: box.x + (p.x - vx) * sx, y: box.y + (p.y - vy) * sy }));
  return {
    edit: {
      id, box, viewBox: vb, strokeWidth: finite(node.strokeWidth) ? node.strokeWidth : null, free,
      x: finite(node.x) ? node.x : 0, y: finite(node.y) ? node.y : 0, subpaths,
    },
  };
}

// The nearest anchor or handle within the pick radius (the first found on equal distance).
export function pickPoint(subpaths: Subpath[], p: Point, zoom: number): Pick | null {
  let best: Pick | null = null;
  let bestD = pickRadius / zoom;
  const consider = (q: Point | null | undefined, pick: Pick) => {
    if (!q) return;
    const d = Math.hypot(q.x - p.x, q.y - p.y);
    if (d <= bestD && (best === null || d < bestD)) {
      best = pick;
      bestD = d;
    }
  };
  subpaths.forEach((s, si) =>
    s.anchors.forEach((a, ai) => {
      consider(a, { sub: si, anchor: ai, part: "anchor" });
      consider(a.in, { sub: si, anchor: ai, part: "in" });
      consider(a.out, { sub: si, anchor: ai, part: "out" });
    }),
  );
  return best;
}

// Moves the picked point by (dx, dy): an anchor with its handles, a handle alone.
export function movePoint(subpaths: Subpath[], pick: Pick, dx: number, dy: number): Subpath[] {
  return subpaths.map((s, si) => {
    if (si !== pick.sub) return s;
    const anchors = s.anchors.slice();
    const a = anchors[pick.anchor];
    const shift = (q: Point | null | undefined) => (q ? { x: q.x + dx, y: q.y + dy } : q);
    if (pick.part === "anchor") anchors[pick.anchor] = { ...a, x: a.x + dx, y: a.y + dy, in: shift(a.in), out: shift(a.out) };
    else anchors[pick.anchor] = { ...a, [pick.part]: shift(a[pick.part]) };
    return { ...s, anchors };
  });
}

// Removes an anchor; a subpath left with fewer than two anchors goes, one with fewer than three
// is open.
export function deleteAnchor(subpaths: Subpath[], sub: number, anchor: number): Subpath[] {
  const out: Subpath[] = [];
  subpaths.forEach((s, si) => {
    if (si !== sub) return void out.push(s);
    const anchors = s.anchors.filter((_, ai) => ai !== anchor);
    if (anchors.length < 2) return;
    out.push({ closed: s.closed && anchors.length >= 3, anchors });
  });
  return out;
}

const r2 = (v: number) => Number(fmt(v));

// The operation that writes edited subpaths back: "update" with the geometry relative to its new
// box (and the viewBox dropped, the stroke rescaled, a free node moved), or "delete" when no
// anchor is left.
export function pathEditOps(edit: PathEdit, subpaths: Subpath[]): EditOp[] {
  const box = pathBounds(subpaths);
  if (!box) return [{ op: "delete", id: edit.id }];
  const geometry = subpaths.map((s) => writeSubpath(s, box)).filter((t) => t !== "").join(" ");
  const props: Record<string, unknown> = { geometry, width: r2(box.width), height: r2(box.height) };
  if (edit.viewBox) {
    props.viewBox = null;
    const [, , vw, vh] = edit.viewBox;
    const sx = vw !== 0 ? edit.box.width / vw : 1;
    const sy = vh !== 0 ? edit.box.height / vh : 1;
    if ((sx !== 1 || sy !== 1) && edit.strokeWidth !== null) props.strokeWidth = r2(edit.strokeWidth * ((sx + sy) / 2));
  }
  if (edit.free) {
    props.x = r2(edit.x + (box.x - edit.box.x));
    props.y = r2(edit.y + (box.y - edit.box.y));
  }
  return [{ op: "update", id: edit.id, props }];
}

// The edit as it stands once an update went out: the new box, no viewBox, the new stroke.
export function afterUpdate(edit: PathEdit, subpaths: Subpath[], op: EditOp): PathEdit {
  const props = (op.props ?? {}) as Record<string, unknown>;
  const box = pathBounds(subpaths) ?? edit.box;
  return {
    ...edit,
    subpaths,
    box: { x: box.x, y: box.y, width: box.width, height: box.height },
    viewBox: null,
    strokeWidth: finite(props.strokeWidth) ? props.strokeWidth : edit.strokeWidth,
    x: finite(props.x) ? props.x : edit.x,
    y: finite(props.y) ? props.y : edit.y,
  };
}
