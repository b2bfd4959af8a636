// Resizing a layer by one of its eight handles: the new box, snapping of the moving edges, the
// rounded box the preview shows, and the edit operations the resize ends with.
import type { EditOp } from "../../daemon/types";
import type { DocNode } from "../../document/expand";
import type { Point, Rect } from "../../geometry/viewport";
import type { Line } from "./geometry";
import { guidesFor, nearestStop } from "./snap";

export type Handle = "nw" | "n" | "ne" | "e" | "se" | "s" | "sw" | "w";

export const handles: Handle[] = ["nw", "n", "ne", "e", "se", "s", "sw", "w"];

export const isHandle = (v: unknown): v is Handle => typeof v === "string" && (handles as string[]).includes(v);

// Which edge of an axis a handle moves: -1 the start (west, north), 1 the end, 0 neither.
export function edgesOf(h: Handle): { x: -1 | 0 | 1; y: -1 | 0 | 1 } {
  return {
    x: h.includes("w") ? -1 : h.includes("e") ? 1 : 0,
    y: h.startsWith("n") ? -1 : h.startsWith("s") ? 1 : 0,
  };
}

const rad = (deg: number) => (deg * Math.PI) / 180;

// Turns a vector by an angle in degrees, clockwise on screen (y points down).
export function turnVector(v: Point, deg: number): Point {
  if (!deg) return { x: v.x, y: v.y };
  const c = Math.cos(rad(deg));
  const s = Math.sin(rad(deg));
  return { x: v.x * c - v.y * s, y: v.x * s + v.y * c };
}

export interface ResizeInput {
  start: Rect; // the node's box, unturned (its rotation turns it about the box's centre)
  handle: Handle;
  dx: number; // pointer movement from the press, canvas units
  dy: number;
  shift?: boolean; // keep the aspect ratio
  alt?: boolean; // about the centre
  rotation?: number; // degrees
}

export const minSize = 1;

// The new box. Handle edges move with the pointer; Shift keeps the aspect ratio (the larger
// relative change wins, a side handle derives the other side about its middle); Alt keeps the
// centre (changes doubled); sizes never drop below 1. A turned node resizes in its own frame and
// the result is shifted so that the side (or corner) opposite the handle stays put on screen.
export function resizeBox(q: ResizeInput): Rect {
  const { start, handle } = q;
  const rotation = q.rotation ?? 0;
  const local = turnVector({ x: q.dx, y: q.dy }, -rotation);
  const e = edgesOf(handle);
  const k = q.alt ? 2 : 1;
  let w = start.width + e.x * local.x * k;
  let h = start.height + e.y * local.y * k;
  if (q.shift && start.width > 0 && start.height > 0) {
    const sx = w / start.width;
    const sy = h / start.height;
    let s: number;
    if (e.x !== 0 && e.y !== 0) s = Math.abs(sx - 1) >= Math.abs(sy - 1) ? sx : sy;
    else s = e.x !== 0 ? sx : sy;
    w = start.width * s;
    h = start.height * s;
  }
  w = Math.max(minSize, w);
  h = Math.max(minSize, h);
  // The point that stays: the opposite edge, or the middle for Alt or a derived side.
  const anchor = (edge: -1 | 0 | 1, s0: number, len0: number, len: number): { a: number; s: number } => {
    if (q.alt || edge === 0) return { a: s0 + len0 / 2, s: s0 + (len0 - len) / 2 };
    if (edge === -1) return { a: s0 + len0, s: s0 + len0 - len };
    return { a: s0, s: s0 };
  };
  const ax = anchor(e.x, start.x, start.width, w);
  const ay = anchor(e.y, start.y, start.height, h);
  const box = { x: ax.s, y: ay.s, width: w, height: h };
  if (!rotation) return box;
  // On screen a point p of the box sits at c + R(p − c), c being the box's centre. Shift the new
  // box by t so that the anchor lands where it was: t = c + R(a − c) − c' − R(a − c').
  const a = { x: ax.a, y: ay.a };
  const c0 = { x: start.x + start.width / 2, y: start.y + start.height / 2 };
  const c1 = { x: box.x + w / 2, y: box.y + h / 2 };
  const r0 = turnVector({ x: a.x - c0.x, y: a.y - c0.y }, rotation);
  const r1 = turnVector({ x: a.x - c1.x, y: a.y - c1.y }, rotation);
  return { ...box, x: box.x + c0.x + r0.x - c1.x - r1.x, y: box.y + c0.y + r0.y - c1.y - r1.y };
}

// Where a box's point (in its own unturned coordinates) shows on screen with its rotation.
export function onScreen(box: Rect, p: Point, rotation: number): Point {
  const c = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  const v = turnVector({ x: p.x - c.x, y: p.y - c.y }, rotation);
  return { x: c.x + v.x, y: c.y + v.y };
}

export interface EdgeSnap {
  box: Rect;
  guides: Line[];
}

// Snaps only the edges the handle moves to the starts, centres and ends of the targets (the
// closest within the threshold per axis); the opposite edges stay.
export function snapEdges(box: Rect, handle: Handle, targets: Rect[], threshold: number): EdgeSnap {
  const e = edgesOf(handle);
  const out = { ...box };
  const best = (v: number, axis: "x" | "y"): number => nearestStop(targets, axis, v, threshold)?.delta ?? 0;
  if (e.x === -1) {
    const d = Math.min(best(out.x, "x"), out.width - minSize);
    out.x += d;
    out.width -= d;
  } else if (e.x === 1) {
    out.width = Math.max(minSize, out.width + best(out.x + out.width, "x"));
  }
  if (e.y === -1) {
    const d = Math.min(best(out.y, "y"), out.height - minSize);
    out.y += d;
    out.height -= d;
  } else if (e.y === 1) {
    out.height = Math.max(minSize, out.height + best(out.y + out.height, "y"));
  }
  return { box: out, guides: guidesFor(out, targets) };
}

// The box the preview shows and the finish writes: the origin moves by a whole number of units
// from where it started, the sizes are whole and at least 1.
export function roundBox(start: Rect, box: Rect): Rect {
  return {
    x: start.x + Math.round(box.x - start.x),
    y: start.y + Math.round(box.y - start.y),
    width: Math.max(minSize, Math.round(box.width)),
    height: Math.max(minSize, Math.round(box.height)),
  };
}

export interface ResizeFinish {
  id: string;
  node: DocNode;
  start: Rect;
  box: Rect; // rounded
  // The node's x and y as the document holds them, for a free node (null: its place comes from
  // its parent's layout and is not written).
  position: Point | null;
}

// The update of the resized node itself: width and height when changed (booleans take their
// size from their children), x and y by the change of the origin for a free node, and the text
// growth that keeps a resized text at the size it was given.
export function resizeOps(f: ResizeFinish): EditOp[] {
  const { node, start, box } = f;
  const props: Record<string, unknown> = {};
  const wChanged = Math.round(box.width) !== Math.round(start.width);
  const hChanged = Math.round(box.height) !== Math.round(start.height);
  const width = Math.round(box.width);
  const height = Math.round(box.height);
  if (f.position) {
    const ox = Math.round(box.x - start.x);
    const oy = Math.round(box.y - start.y);
    if (ox !== 0) props.x = Math.round(f.position.x + ox);
    if (oy !== 0) props.y = Math.round(f.position.y + oy);
  }
  if (node.type === "text") {
    if (hChanged || (wChanged && node.textGrowth === "fixed-width-height")) {
      props.width = width;
      props.height = height;
      props.textGrowth = "fixed-width-height";
    } else if (wChanged) {
      props.width = width;
      props.textGrowth = "fixed-width";
    }
  } else if (node.type !== "boolean") {
    if (wChanged) props.width = width;
    if (hChanged) props.height = height;
  }
  return Object.keys(props).length > 0 ? [{ op: "update", id: f.id, props }] : [];
}
