// The shape tools: the dragged rectangle or line, the size of a click, and the node each tool
// inserts. A press picks the parent (the drop parent of the press point); the rest is geometry.
import type { EditOp } from "../../daemon/types";
import { insertOps } from "../../editor/insert";
import type { TreeIndex } from "../../editor/tree";
import type { Point, Rect } from "../../geometry/viewport";
import { baseNames, defaultName } from "../../editor/names";
import { pathBounds, writePath } from "./pathData";

export type ShapeTool = "frame" | "rectangle" | "ellipse" | "line" | "text";

export const clickSize = 100;
export const dragThreshold = 3; // screen px

const size = (v: number) => Math.max(1, Math.round(v));

// The rectangle of a drag: from the press point to the pointer; Shift makes it a square (the
// longer side wins), Alt draws it from the press point as the centre.
export function dragRect(start: Point, pointer: Point, shift: boolean, alt: boolean): Rect {
  let dx = pointer.x - start.x;
  let dy = pointer.y - start.y;
  if (shift) {
    const side = Math.max(Math.abs(dx), Math.abs(dy));
    dx = (dx < 0 ? -1 : 1) * side;
    dy = (dy < 0 ? -1 : 1) * side;
  }
  if (alt) return { x: start.x - Math.abs(dx), y: start.y - Math.abs(dy), width: 2 * Math.abs(dx), height: 2 * Math.abs(dy) };
  return { x: Math.min(start.x, start.x + dx), y: Math.min(start.y, start.y + dy), width: Math.abs(dx), height: Math.abs(dy) };
}

// The end of a line; Shift snaps its direction to a multiple of 45°.
export function lineEnd(start: Point, pointer: Point, shift: boolean): Point {
  if (!shift) return pointer;
  const dx = pointer.x - start.x;
  const dy = pointer.y - start.y;
  const len = Math.hypot(dx, dy);
  const step = Math.PI / 4;
  const a = Math.round(Math.atan2(dy, dx) / step) * step;
  return { x: start.x + Math.cos(a) * len, y: start.y + Math.sin(a) * len };
}

// The node of a shape tool for a canvas rectangle (frame, rectangle, ellipse).
export function shapeNode(tool: "frame" | "rectangle" | "ellipse", name: string, r: Rect): Record<string, unknown> {
  const w = size(r.width);
  const h = size(r.height);
  if (tool === "frame") return { type: "frame", name, layout: "none", fill: "#FFFFFF", clip: true, width: w, height: h };
  return { type: tool, name, fill: "#D9D9D9", width: w, height: h };
}

// A line through two canvas points: the path node and its box.
export function lineNode(name: string, a: Point, b: Point, stroke = "#000000"): { node: Record<string, unknown>; rect: Rect } {
  const subpaths = [{ closed: false, anchors: [{ x: a.x, y: a.y }, { x: b.x, y: b.y }] }];
  const box = pathBounds(subpaths)!;
  return {
    node: {
      type: "path", name, geometry: writePath(subpaths, box), width: size(box.width), height: size(box.height),
      stroke, strokeWidth: 1,
    },
    rect: box,
  };
}

export interface ShapeRelease {
  tool: "frame" | "rectangle" | "ellipse" | "line";
  start: Point;
  // The pointer at release, or null for a click.
  end: Point | null;
  shift: boolean;
  alt: boolean;
}

export interface PageContext {
  ix: TreeIndex | null;
  page: readonly { name?: unknown; children?: unknown }[];
  boxOf(id: string): Rect | undefined;
  // The stroke or text colour of a layer drawn straight onto the page (default black).
  pageInk?: string;
}

// The stroke or text colour of a new layer under the given parent.
export function inkUnder(parent: string, ctx: PageContext): string {
  return parent === "document" && ctx.pageInk ? ctx.pageInk : "#000000";
}

// The insert operation of a finished shape under the given parent.
export function shapeOps(r: ShapeRelease, parent: string, ctx: PageContext): EditOp[] {
  const name = defaultName(baseNames[r.tool], ctx.page);
  if (r.tool === "line") {
    const end = r.end ? lineEnd(r.start, r.end, r.shift) : { x: r.start.x + clickSize, y: r.start.y };
    const { node, rect } = lineNode(name, r.start, end, inkUnder(parent, ctx));
    return insertOps(ctx.ix, ctx.boxOf, parent, [{ node, rect }]);
  }
  const rect = r.end ? dragRect(r.start, r.end, r.shift, r.alt) : { x: r.start.x, y: r.start.y, width: clickSize, height: clickSize };
  return insertOps(ctx.ix, ctx.boxOf, parent, [{ node: shapeNode(r.tool, name, rect), rect }]);
}
