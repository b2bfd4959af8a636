// The gestures that start on the selection's handles: resizing (with the children following
// their constraints), turning, rounding corners and dragging padding or gaps. Each previews in
// the frame document and ends as edit operations committed through the controller's host.
import type { EditOp } from "../../daemon/types";
import type { DocNode } from "../../document/expand";
import { chainOf, isLocked } from "../../editor/tree";
import type { Point, Rect } from "../../geometry/viewport";
import { constraintOps, followConstraints, type ChildChange } from "./constraints";
import type { Gesture, GestureModifiers, ManipulateEnv, PreviewState } from "./controller";
import type { Line } from "./geometry";
import { FrameTurnPreview, LivePreview } from "./preview";
import { radiusOps, roundTo, startRadius, type Corner, type RadiusState, type Radii } from "./radius";
import { resizeBox, resizeOps, roundBox, snapEdges, type Handle } from "./resize";
import { startTurn, turnOps, turnTo, type TurnState } from "./rotate";
import { hugPreview, spaceTo, spacingBadge, spacingOps, startSpacing, type Sides, type SpacingPart, type SpacingState } from "./spacing";

// What the controller lends these gestures.
export interface HandleHost {
  env: ManipulateEnv;
  canEdit(): boolean;
  nodeOf(id: string): DocNode | null;
  parentOf(id: string): string | null;
  emit(state: PreviewState | null): void;
  commit(ops: EditOp[], previews: LivePreview[], frameId: string): Promise<void>;
  snapPx: number;
}

// The part of a resize gesture the move gesture does not have.
export interface ResizeExtra {
  rotation: number;
  position: Point | null; // the node's x and y as the document holds them, for a free node
  box: Rect; // the rounded box shown
  self: LivePreview | null; // the element of a top-level node inside its frame
  kids: Map<string, LivePreview | null>;
  changes: ChildChange[];
}

const num = (v: unknown): number | null => (typeof v === "number" && Number.isFinite(v) ? v : null);

const emptyPreview = (id: string, box: Rect, topLevel: boolean): PreviewState => ({
  id,
  box,
  topLevel,
  guides: [],
  marks: [],
  moving: null,
  line: null,
  into: null,
});

export function beginResize(host: HandleHost, g: Gesture): ResizeExtra {
  const parentBox = g.at.parentId === null ? undefined : host.env.boxOf(g.at.parentId);
  const position =
    g.placement === "free"
      ? { x: num(g.node.x) ?? g.start.x - (parentBox?.x ?? 0), y: num(g.node.y) ?? g.start.y - (parentBox?.y ?? 0) }
      : null;
  const el = g.topLevel ? host.env.element(g.id) : null;
  return {
    rotation: num(g.node.rotation) ?? 0,
    position,
    box: g.start,
    self: el ? new LivePreview(el) : null,
    kids: new Map(),
    changes: [],
  };
}

export function updateResize(host: HandleHost, g: Gesture, r: ResizeExtra, dx: number, dy: number, m: GestureModifiers): void {
  const handle = g.handle as Handle;
  let box = resizeBox({ start: g.start, handle, dx, dy, shift: m.shift, alt: m.alt, rotation: r.rotation });
  let guides: Line[] = [];
  if (m.snap && !r.rotation && !m.shift && !m.alt) {
    const s = snapEdges(box, handle, g.targets, host.snapPx / host.env.zoom);
    box = s.box;
    guides = s.guides;
  }
  box = roundBox(g.start, box);
  r.box = box;
  g.dx = box.x - g.start.x;
  g.dy = box.y - g.start.y;
  // A free nested node moves by the change of its origin; a flow child is placed by its layout.
  const translate = g.placement === "free" && !g.topLevel;
  (g.preview ?? r.self)?.set({ dx: translate ? g.dx : 0, dy: translate ? g.dy : 0, width: box.width, height: box.height });
  const type = g.node.type;
  r.changes = !m.free && (type === "frame" || type === "boolean") ? followConstraints({ node: g.node, from: g.start, to: box, boxOf: host.env.boxOf }) : [];
  const seen = new Set<string>();
  for (const c of r.changes) {
    seen.add(c.id);
    let p = r.kids.get(c.id);
    if (p === undefined) {
      const el = host.env.element(c.id);
      p = el ? new LivePreview(el) : null;
      r.kids.set(c.id, p);
    }
    p?.set({ dx: c.to.x - c.from.x, dy: c.to.y - c.from.y, width: c.to.width, height: c.to.height });
  }
  // Children that followed an earlier update but not this one go back to how they were.
  for (const [id, p] of r.kids) if (!seen.has(id) && p?.active) p.set({});
  host.emit({ ...emptyPreview(g.id, box, g.topLevel), guides, resized: { id: g.id, box } });
}

export function resizeFinishOps(g: Gesture, r: ResizeExtra): EditOp[] {
  return [...resizeOps({ id: g.id, node: g.node, start: g.start, box: r.box, position: r.position }), ...constraintOps(r.changes)];
}

export function resizePreviews(g: Gesture, r: ResizeExtra | null | undefined): LivePreview[] {
  const out: LivePreview[] = [];
  if (g.preview) out.push(g.preview);
  if (r?.self) out.push(r.self);
  if (r) for (const p of r.kids.values()) if (p) out.push(p);
  return out;
}

// Shared start of the handle gestures that are not resizes: editing allowed, not locked, a box,
// not inside an instance.
interface Base {
  id: string;
  frameId: string;
  topLevel: boolean;
  box: Rect;
  node: DocNode;
  preview: LivePreview | null;
}

function base(host: HandleHost, id: string): Base | null {
  const ix = host.env.ix;
  if (!host.canEdit() || !ix || isLocked(ix, id) || id.includes("/")) return null;
  const box = host.env.boxOf(id);
  const node = host.nodeOf(id);
  if (!box || !node) return null;
  const el = host.env.element(id);
  return { id, frameId: chainOf(ix, id)[0], topLevel: host.parentOf(id) === null, box, node, preview: el ? new LivePreview(el) : null };
}

export interface TurnGesture extends Base {
  turn: TurnState;
}

export function beginTurn(host: HandleHost, id: string, pointer: Point): TurnGesture | null {
  const b = base(host, id);
  if (!b) return null;
  const frame = b.topLevel ? b.preview?.element.ownerDocument.defaultView?.frameElement : null;
  const preview = frame ? new FrameTurnPreview(frame) : b.preview;
  return { ...b, preview, turn: startTurn(id, b.box, b.node.rotation, pointer) };
}

export function turn(host: HandleHost, g: TurnGesture, pointer: Point, shift: boolean): void {
  const angle = turnTo(g.turn, pointer, shift);
  g.preview?.set({ rotate: angle - g.turn.base });
  host.emit({ ...emptyPreview(g.id, g.box, g.topLevel), angle });
}

export function finishTurn(host: HandleHost, g: TurnGesture): Promise<void> {
  return host.commit(turnOps(g.turn), g.preview ? [g.preview] : [], g.frameId);
}

export interface RadiusGesture extends Base {
  radius: RadiusState;
}

export function beginRadius(host: HandleHost, id: string, corner: Corner): RadiusGesture | null {
  const b = base(host, id);
  if (!b || (b.node.type !== "rectangle" && b.node.type !== "frame")) return null;
  return { ...b, radius: startRadius(id, b.box, b.node.rotation, corner, b.node.cornerRadius) };
}

export function round(host: HandleHost, g: RadiusGesture, pointer: Point, alt: boolean): void {
  const r = roundTo(g.radius, pointer, alt);
  g.preview?.set({ radius: [...g.radius.radii] as Radii });
  host.emit({ ...emptyPreview(g.id, g.box, g.topLevel), radius: r, radii: [...g.radius.radii] as Radii });
}

export function finishRadius(host: HandleHost, g: RadiusGesture): Promise<void> {
  return host.commit(radiusOps(g.radius), g.preview ? [g.preview] : [], g.frameId);
}

export interface SpacingGesture extends Base {
  spacing: SpacingState;
}

export function beginSpacing(host: HandleHost, id: string, part: SpacingPart): SpacingGesture | null {
  const b = base(host, id);
  if (!b || num(b.node.rotation)) return null;
  const s = startSpacing(id, b.node, b.box, part);
  return s ? { ...b, spacing: s } : null;
}

export function space(host: HandleHost, g: SpacingGesture, dx: number, dy: number, shift: boolean, alt: boolean): void {
  const s = g.spacing;
  spaceTo(s, dx, dy, shift, alt);
  const grow = hugPreview(s);
  g.preview?.set({ ...(s.part === "gap" ? { gap: s.gap } : { padding: [...s.padding] as Sides }), ...grow });
  const box = { ...g.box, ...grow };
  host.emit({
    ...emptyPreview(g.id, box, g.topLevel),
    resized: grow.width !== undefined || grow.height !== undefined ? { id: g.id, box } : null,
    spaced: { part: s.part, sides: [...s.padding] as Sides, gap: s.gap, badge: spacingBadge(s) },
  });
}

export function finishSpacing(host: HandleHost, g: SpacingGesture): Promise<void> {
  return host.commit(spacingOps(g.spacing), g.preview ? [g.preview] : [], g.frameId);
}

export function cancelHandleGesture(host: HandleHost, g: Base): void {
  g.preview?.restore();
  host.emit(null);
}
