// The structural edits on a selection, built as edit operations from the page tree and the render
// boxes. Each builder is pure: it returns the operations and what to select afterwards, or the
// sentence to show instead. "$0" in a later operation names the node the first operation made.
import type { EditOp } from "../daemon/types";
import type { DocNode } from "../document/expand";
import { defaultName } from "./names";
import { layoutOf, placementOf } from "./placement";
import type { Rect } from "../geometry/viewport";
import { childrenOf, pageParent, positionIndex, sharedPositions, type Position } from "./positions";

export interface EditContext {
  page: DocNode[]; // the page's top-level nodes
  boxOf(id: string): Rect | undefined; // canvas boxes of the renders
}

// What becomes selected once the edit succeeded: fixed ids, or the ids the edit made (all of them,
// or those at the given places of the result).
export type SelectAfter = { ids: string[] } | { made: "all" | number[] };

export type Built = { ops: EditOp[]; select?: SelectAfter } | { refusal: string };

export const refusals = {
  group: "Layers group only with others in the same parent.",
  frame: "Layers frame only with others in the same parent.",
  boolean: "Booleans combine two or more shapes in the same parent.",
  component: "Already a component. Instances are made from their component.",
  detach: "Select an instance to detach it.",
  instanceHidden: "Hidden in this instance. Edit the component to remove it from every instance.",
} as const;

export const duplicateOffset = 40;

const num = (v: unknown): number | null => (typeof v === "number" && Number.isFinite(v) ? v : null);
const R = Math.round;
const pageBox: Rect = { x: 0, y: 0, width: 0, height: 0 };

function union(boxes: Rect[]): Rect {
  const x = Math.min(...boxes.map((b) => b.x));
  const y = Math.min(...boxes.map((b) => b.y));
  const right = Math.max(...boxes.map((b) => b.x + b.width));
  const bottom = Math.max(...boxes.map((b) => b.y + b.height));
  return { x, y, width: right - x, height: bottom - y };
}

// The parent's canvas box; the page counts as 0, 0.
const parentBoxOf = (ctx: EditContext, p: Position): Rect | undefined => (p.parent ? ctx.boxOf(p.parentId) : pageBox);

const byIndexDesc = (a: Position, b: Position) => b.index - a.index;

// Wraps the selection into a new container of the given type at the union of its boxes.
function wrap(ctx: EditContext, ids: string[], node: Record<string, unknown>, base: string, refusal: string, union_?: (u: Rect) => Record<string, unknown>): Built {
  const pos = positionIndex(ctx.page);
  const list = sharedPositions(pos, ids);
  if (!list) return { refusal };
  const boxes: Rect[] = [];
  for (const p of list) {
    const b = ctx.boxOf(p.node.id as string);
    if (!b) return { refusal };
    boxes.push(b);
  }
  const pb = parentBoxOf(ctx, list[0]) ?? pageBox;
  const u = union(boxes);
  const parent = list[0].parentId;
  const ops: EditOp[] = [
    {
      op: "insert",
      parent,
      node: { type: node.type, name: defaultName(base, ctx.page), ...node, ...(union_ ? union_(u) : {}), x: R(u.x - pb.x), y: R(u.y - pb.y) },
    },
  ];
  list.forEach((p, i) => {
    const id = p.node.id as string;
    ops.push({ op: "move", id, parent: "$0" });
    ops.push({ op: "update", id, props: { x: R(boxes[i].x - u.x), y: R(boxes[i].y - u.y) } });
  });
  ops.push({ op: "move", id: "$0", parent, index: list[list.length - 1].index + 1 - list.length });
  return { ops, select: { made: [0] } };
}

export function buildGroup(ctx: EditContext, ids: string[]): Built {
  return wrap(ctx, ids, { type: "group" }, "Group", refusals.group);
}

export function buildFrameSelection(ctx: EditContext, ids: string[]): Built {
  return wrap(ctx, ids, { type: "frame", layout: "none" }, "Frame", refusals.frame, (u) => ({ width: R(u.width), height: R(u.height) }));
}

export type BooleanOperation = "union" | "subtract" | "intersect" | "exclude";
const booleanBase: Record<BooleanOperation, string> = { union: "Union", subtract: "Subtract", intersect: "Intersect", exclude: "Exclude" };
const shapeTypes = new Set(["rectangle", "ellipse", "polygon", "path", "boolean"]);

export function buildBoolean(ctx: EditContext, ids: string[], operation: BooleanOperation): Built {
  const pos = positionIndex(ctx.page);
  if (ids.length === 1) {
    const p = pos.get(ids[0]);
    if (p && p.node.type === "boolean") return { ops: [{ op: "update", id: ids[0], props: { operation } }], select: { ids } };
  }
  const list = ids.length >= 2 ? sharedPositions(pos, ids) : null;
  if (!list || list.some((p) => !shapeTypes.has(String(p.node.type)))) return { refusal: refusals.boolean };
  const first = list[0].node;
  const extra: Record<string, unknown> = { type: "boolean", operation };
  for (const k of ["fill", "stroke", "strokeWidth"]) if (first[k] !== undefined && first[k] !== null) extra[k] = first[k];
  return wrap(ctx, ids, extra, booleanBase[operation], refusals.boolean);
}

// Releases groups and booleans into their parents, keeping the children where they are drawn.
export function buildUngroup(ctx: EditContext, ids: string[]): Built {
  const pos = positionIndex(ctx.page);
  const groups = ids
    .map((id) => pos.get(id))
    .filter((p): p is Position => !!p && (p.node.type === "group" || p.node.type === "boolean"))
    .sort(byIndexDesc);
  const ops: EditOp[] = [];
  const released: string[] = [];
  for (const g of groups) {
    const shift = g.parent === null || layoutOf(g.parent) === null;
    const gx = num(g.node.x) ?? 0;
    const gy = num(g.node.y) ?? 0;
    let at = 0;
    for (const c of childrenOf(ctx.page, g.node)) {
      if (!c || typeof c.id !== "string" || c.id === "") continue;
      ops.push({ op: "move", id: c.id, parent: g.parentId, index: g.index + at++ });
      if (shift) ops.push({ op: "update", id: c.id, props: { x: R((num(c.x) ?? 0) + gx), y: R((num(c.y) ?? 0) + gy) } });
      released.push(c.id);
    }
    ops.push({ op: "delete", id: g.node.id as string });
  }
  if (ops.length === 0) return { ops };
  return { ops, select: { ids: released } };
}

export function buildDuplicate(ctx: EditContext, ids: string[]): Built {
  const pos = positionIndex(ctx.page);
  const list = ids.map((id) => pos.get(id)).filter((p): p is Position => !!p).sort(byIndexDesc);
  const ops: EditOp[] = list.map((p) => {
    const id = p.node.id as string;
    const op: EditOp = { op: "copy", id, parent: p.parentId, index: p.index + 1 };
    if (p.parent === null) {
      const b = ctx.boxOf(id);
      const x = num(p.node.x) ?? b?.x ?? 0;
      op.props = { x: R(x + (b?.width ?? num(p.node.width) ?? 0) + duplicateOffset) };
    }
    return op;
  });
  return ops.length ? { ops, select: { made: "all" } } : { ops };
}

export function buildMakeComponent(ctx: EditContext, ids: string[]): Built {
  const pos = positionIndex(ctx.page);
  const ops: EditOp[] = [];
  for (const id of ids) {
    const n = pos.get(id)?.node;
    if (n && n.type !== "ref" && n.reusable !== true) ops.push({ op: "update", id, props: { reusable: true } });
  }
  return ops.length ? { ops, select: { ids } } : { refusal: refusals.component };
}

export function buildRemoveComponent(ctx: EditContext, ids: string[]): Built {
  const pos = positionIndex(ctx.page);
  const ops: EditOp[] = ids.filter((id) => pos.get(id)?.node.reusable === true).map((id) => ({ op: "update", id, props: { reusable: null } }));
  return { ops, select: { ids } };
}

export function buildDetach(ctx: EditContext, ids: string[]): Built {
  const pos = positionIndex(ctx.page);
  const ops: EditOp[] = ids.filter((id) => pos.get(id)?.node.type === "ref").map((id) => ({ op: "detach", id }));
  return ops.length ? { ops, select: { made: "all" } } : { refusal: refusals.detach };
}

export type ZOrder = "forward" | "front" | "backward" | "back";

// Later children are drawn above earlier ones. Nodes are placed one after the other, so each
// parent keeps a count of nodes already placed: they hold the places a later node must not pass,
// which keeps the order among the selected nodes.
export function buildZOrder(ctx: EditContext, ids: string[], dir: ZOrder): Built {
  const pos = positionIndex(ctx.page);
  const up = dir === "forward" || dir === "front";
  const list = ids.map((id) => pos.get(id)).filter((p): p is Position => !!p);
  list.sort(up ? byIndexDesc : (a, b) => a.index - b.index);
  const placed = new Map<string, number>();
  const ops: EditOp[] = [];
  for (const p of list) {
    const n = placed.get(p.parentId) ?? 0;
    placed.set(p.parentId, n + 1);
    const last = childrenOf(ctx.page, p.parent).length - 1;
    let to: number;
    if (dir === "forward") to = Math.min(last - n, p.index + 1);
    else if (dir === "backward") to = Math.max(n, p.index - 1);
    else if (dir === "front") to = last - n;
    else to = n;
    if (to !== p.index) ops.push({ op: "move", id: p.node.id as string, parent: p.parentId, index: to });
  }
  return { ops, select: { ids } };
}

export type AlignEdge = "left" | "hcentre" | "right" | "top" | "vcentre" | "bottom";
const alignOf: Record<AlignEdge, ["x" | "y", number]> = {
  left: ["x", 0], hcentre: ["x", 0.5], right: ["x", 1], top: ["y", 0], vcentre: ["y", 0.5], bottom: ["y", 1],
};

export function buildAlign(ctx: EditContext, ids: string[], edge: AlignEdge): Built {
  const [axis, f] = alignOf[edge];
  const size = axis === "x" ? "width" : "height";
  const pos = positionIndex(ctx.page);
  const isFree = (p: Position) => placementOf(p.node.id as string, p.node, p.parent) === "free";
  const ops: EditOp[] = [];
  if (ids.length === 1) {
    const p = pos.get(ids[0]);
    const b = ctx.boxOf(ids[0]);
    if (!p || !b || !p.parent || !isFree(p)) return { ops };
    const pb = ctx.boxOf(p.parentId);
    if (!pb) return { ops };
    const v = R((pb[size] - b[size]) * f);
    if (v !== R(b[axis] - pb[axis])) ops.push({ op: "update", id: ids[0], props: { [axis]: v } });
    return { ops, select: { ids } };
  }
  const boxes = ids.map((id) => ctx.boxOf(id)).filter((b): b is Rect => !!b);
  if (boxes.length === 0) return { ops };
  const start = Math.min(...boxes.map((b) => b[axis]));
  const end = Math.max(...boxes.map((b) => b[axis] + b[size]));
  const chosen = new Set(ids);
  const ancestorChosen = (p: Position): boolean => {
    for (let cur: Position | undefined = p; cur && cur.parent; cur = pos.get(cur.parentId)) if (chosen.has(cur.parentId)) return true;
    return false;
  };
  for (const id of ids) {
    const p = pos.get(id);
    const b = ctx.boxOf(id);
    if (!p || !b || !isFree(p) || ancestorChosen(p)) continue;
    const pb = parentBoxOf(ctx, p);
    if (!pb) continue;
    const to = R(start + (end - start - b[size]) * f);
    if (to === R(b[axis])) continue;
    ops.push({ op: "update", id, props: { [axis]: R(to - pb[axis]) } });
  }
  return { ops, select: { ids } };
}

// Distribute: the selected free layers (not inside another selected one), in order along the
// axis, get equal gaps between their boxes; the first and the last stay where they are. Fewer
// than three such layers change nothing.
export function buildDistribute(ctx: EditContext, ids: string[], axis: "x" | "y"): Built {
  const size = axis === "x" ? "width" : "height";
  const pos = positionIndex(ctx.page);
  const chosen = new Set(ids);
  const members: { id: string; box: Rect; parentBox: Rect }[] = [];
  for (const id of ids) {
    const p = pos.get(id);
    const box = ctx.boxOf(id);
    if (!p || !box || placementOf(id, p.node, p.parent) !== "free") continue;
    let inside = false;
    for (let cur: Position | undefined = p; cur && cur.parent; cur = pos.get(cur.parentId)) if (chosen.has(cur.parentId)) inside = true;
    const parentBox = parentBoxOf(ctx, p);
    if (!inside && parentBox) members.push({ id, box, parentBox });
  }
  if (members.length < 3) return { ops: [] };
  members.sort((a, b) => a.box[axis] - b.box[axis] || a.box[axis] + a.box[size] - (b.box[axis] + b.box[size]));
  const first = members[0].box;
  const last = members[members.length - 1].box;
  const taken = members.reduce((sum, m) => sum + m.box[size], 0);
  const gap = (last[axis] + last[size] - first[axis] - taken) / (members.length - 1);
  const ops: EditOp[] = [];
  let at = first[axis] + first[size] + gap;
  for (const m of members.slice(1, -1)) {
    const to = R(at);
    if (to !== R(m.box[axis])) ops.push({ op: "update", id: m.id, props: { [axis]: R(to - m.parentBox[axis]) } });
    at += m.box[size] + gap;
  }
  return { ops, select: { ids } };
}

// Flags that turn on for all unless all have them, then back to unset.
function toggle(ctx: EditContext, ids: string[], key: string, isSet: (n: DocNode) => boolean, on: unknown): Built {
  const pos = positionIndex(ctx.page);
  const nodes = ids.map((id) => pos.get(id)?.node).filter((n): n is DocNode => !!n);
  if (nodes.length === 0) return { ops: [] };
  const all = nodes.every(isSet);
  return { ops: nodes.map((n) => ({ op: "update", id: n.id as string, props: { [key]: all ? null : on } })), select: { ids } };
}

export const buildFlip = (ctx: EditContext, ids: string[], axis: "x" | "y"): Built => {
  const key = axis === "x" ? "flipX" : "flipY";
  return toggle(ctx, ids, key, (n) => n[key] === true, true);
};
export const buildHide = (ctx: EditContext, ids: string[]): Built => toggle(ctx, ids, "enabled", (n) => n.enabled === false, false);
export const buildLock = (ctx: EditContext, ids: string[]): Built => toggle(ctx, ids, "locked", (n) => n.locked === true, true);

// Delete: every selected node; a selection made only of instance paths is hidden in the instance.
export function buildDelete(ctx: EditContext, ids: string[]): Built & { toast?: string } {
  const pos = positionIndex(ctx.page);
  if (ids.length > 0 && ids.every((id) => !pos.has(id) && id.includes("/"))) {
    return { ops: ids.map((id) => ({ op: "update", id, props: { enabled: false } })), select: { ids: [] }, toast: refusals.instanceHidden };
  }
  return { ops: ids.filter((id) => pos.has(id)).map((id) => ({ op: "delete", id })), select: { ids: [] } };
}

export { pageParent };
