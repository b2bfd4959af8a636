// Moving layers on the canvas: a gesture starts on a node, previews every pointer move in the
// frame documents (or, for a top-level node, in the frame's drawn box), and ends as one list of
// edit operations. The preview is held until the frame's new render arrives so nothing jumps back.
import type { EditOp, EditResult } from "../../daemon/types";
import type { DocNode } from "../../document/expand";
import { chainOf, childIds, isLocked, type TreeIndex } from "../../editor/tree";
import { unionRects, type Point, type Rect } from "../../geometry/viewport";
import { dropTarget, insertionIndex, insertionLine, type Child, type FrameCandidate } from "./drop";
import { moved, type Line } from "./geometry";
import { dropOps, moveByOps, reorderOps } from "./ops";
import { isAbsolute, layoutOf, placementOf, type Placement } from "../../editor/placement";
import { LivePreview } from "./preview";
import { snapRect, spacingIndex, type SpacingIndex, type SpacingMark } from "./snap";
import {
  beginRadius, beginResize, beginSpacing, beginTurn, cancelHandleGesture, finishRadius, finishSpacing, finishTurn, resizeFinishOps,
  resizePreviews, round, space, turn, updateResize,
  type HandleHost, type RadiusGesture, type ResizeExtra, type SpacingGesture, type TurnGesture,
} from "./handleGestures";
import type { Corner } from "./radius";
import { isHandle } from "./resize";
import type { Sides, SpacingPart } from "./spacing";

export const snapPx = 5;
export const nudgeCommitMs = 350;
export const holdMs = 4000;

export interface GestureModifiers {
  shift: boolean;
  alt: boolean;
  snap: boolean;
  pointer: Point; // canvas units
  free: boolean;
  keep: boolean;
}

export interface PreviewState {
  id: string;
  box: Rect;
  topLevel: boolean;
  guides: Line[];
  marks: SpacingMark[];
  moving: { ids: string[]; dx: number; dy: number } | null;
  line: Line | null;
  into: Rect | null;
  // Handle gestures: the resized (or hug-grown) box, the angle, radius or spacing being dragged.
  resized?: { id: string; box: Rect } | null;
  angle?: number | null;
  radius?: number | null;
  // While rounding: the four corners' radii (top-left, top-right, bottom-right, bottom-left).
  radii?: [number, number, number, number] | null;
  spaced?: { part: SpacingPart; sides: Sides; gap: number; badge: string } | null;
}

export interface ManipulateEnv {
  docId: string;
  ix: TreeIndex | null;
  // The node of an id or instance path, as the document holds it (instances expanded on the path).
  lookup(id: string): DocNode | null;
  boxOf(id: string): Rect | undefined;
  frames(): FrameCandidate[];
  edit: ((ops: EditOp[]) => Promise<EditResult | undefined>) | null;
  paused: boolean;
  zoom: number;
  // What the frame's latest render shows: its markup and its box. A held preview ends when it
  // changes. A read that answers with the same markup and box (the same render asked again) is not
  // the edit's render; a top-level layer that only moved comes back with the same markup at a new
  // box, and its preview must end then, or the frame would be drawn moved twice.
  rendered(frameId: string): string | undefined;
  element(id: string): Element | null;
}

interface Member {
  id: string;
  start: Rect;
  node: DocNode;
  preview: LivePreview | null;
}

export interface Gesture {
  id: string;
  frameId: string;
  topLevel: boolean;
  start: Rect;
  placement: Placement;
  at: { node: DocNode; parent: DocNode | null; parentId: string | null; index: number };
  node: DocNode;
  preview: LivePreview | null;
  handle: string | null;
  dx: number;
  dy: number;
  others: Member[];
  siblings: Rect[];
  targets: Rect[];
  spacing: SpacingIndex;
  // Where the last update would drop it.
  drop: string | "page" | null;
  index: number | null;
  resize?: ResizeExtra | null;
}

// A node edited in place (its text, or its points): its element stays hidden from the start until
// the edit's frame has reloaded.
export interface InPlaceEdit {
  // Sends the operations (none: nothing is sent and the element shows at once) and calls `after`
  // with the edit's answer. A failed edit shows the element again at once.
  done(ops: EditOp[], after?: (result: EditResult | undefined) => void): Promise<void>;
}

interface Held {
  frames: Map<string, string | undefined>;
  previews: LivePreview[];
  timer: ReturnType<typeof setTimeout>;
}

interface Nudge {
  gesture: Gesture;
  dx: number;
  dy: number;
  timer: ReturnType<typeof setTimeout>;
}

const arrows: Record<string, [number, number]> = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };
const modifierKeys = new Set(["Shift", "Control", "Alt", "Meta", "CapsLock"]);
const kidsOf = (n: DocNode | null | undefined): DocNode[] => (n && Array.isArray(n.children) ? n.children : []);
const num = (v: unknown): number | null => (typeof v === "number" && Number.isFinite(v) ? v : null);

export class Manipulator {
  private env: ManipulateEnv;
  private state: PreviewState | null = null;
  private listeners = new Set<() => void>();
  private remembered = new Map<string, { x?: number; y?: number }>();
  private held: Held | null = null;
  private nudge: Nudge | null = null;

  constructor(env: ManipulateEnv) {
    this.env = env;
  }

  setEnv(env: ManipulateEnv): void {
    // Arrows pressed just before another document opens still go to their own document.
    if (env.docId !== this.env.docId) this.flush();
    this.env = env;
  }

  // For useSyncExternalStore.
  subscribe = (fn: () => void): (() => void) => {
    this.listeners.add(fn);
    return () => this.listeners.delete(fn);
  };
  getPreview = (): PreviewState | null => this.state;

  private emit(state: PreviewState | null): void {
    this.state = state;
    for (const fn of this.listeners) fn();
  }

  canEdit(): boolean {
    return this.env.edit !== null && this.env.ix !== null && !this.env.paused;
  }

  // The node as the document holds it, with committed x and y that have not come back yet.
  private nodeOf(id: string): DocNode | null {
    const base = id.includes("/") ? this.env.lookup(id) : this.env.ix?.node.get(id) ?? null;
    if (!base) return null;
    const rem = this.remembered.get(id);
    if (!rem) return base;
    if ((rem.x === undefined || base.x === rem.x) && (rem.y === undefined || base.y === rem.y)) {
      this.remembered.delete(id);
      return base;
    }
    return { ...base, ...rem };
  }

  private parentOf(id: string): string | null {
    const ix = this.env.ix!;
    if (ix.node.has(id)) return ix.parent.get(id) ?? null;
    const cut = id.lastIndexOf("/");
    return cut > 0 ? id.slice(0, cut) : null;
  }

  private member(id: string): Member | null {
    const start = this.env.boxOf(id);
    const node = this.nodeOf(id);
    if (!start || !node) return null;
    const el = this.parentOf(id) === null ? null : this.env.element(id);
    return { id, start, node, preview: el ? new LivePreview(el) : null };
  }

  begin(id: string, handle: string | null, selection: string[]): Gesture | null {
    this.flush();
    this.releaseHeld();
    return this.start(id, handle, selection);
  }

  private start(id: string, handle: string | null, selection: string[]): Gesture | null {
    const ix = this.env.ix;
    if (!this.canEdit() || !ix || isLocked(ix, id)) return null;
    // Resizing starts here with its handle; turning, rounding and spacing have their own begins.
    if (handle !== null && !isHandle(handle)) return null;
    const self = this.member(id);
    if (!self) return null;
    const parentId = this.parentOf(id);
    const parent = parentId === null ? null : this.nodeOf(parentId);
    const placement = placementOf(id, self.node, parent);
    if (placement === "locked" && handle === null) return null;
    const free = (m: string) => {
      const p = this.parentOf(m);
      return !isLocked(ix, m) && placementOf(m, this.nodeOf(m), p === null ? null : this.nodeOf(p)) === "free";
    };
    let others: Member[] = [];
    if (handle === null && selection.length > 1 && selection.includes(id) && selection.every(free)) {
      others = selection.filter((s) => s !== id).map((s) => this.member(s)).filter((m): m is Member => m !== null);
    }
    const movingIds = new Set([id, ...others.map((o) => o.id)]);
    const siblingIds = parentId === null || ix.node.has(parentId) ? childIds(ix, parentId) : kidsOf(parent).map((c) => `${parentId}/${c.id}`);
    const siblings: Rect[] = [];
    for (const s of siblingIds) {
      if (movingIds.has(s) || ix.node.get(s)?.enabled === false) continue;
      const b = this.env.boxOf(s);
      if (b) siblings.push(b);
    }
    const parentBox = parentId === null ? undefined : this.env.boxOf(parentId);
    const frameId = chainOf(ix, id)[0];
    const g: Gesture = {
      id,
      frameId,
      topLevel: parentId === null,
      start: self.start,
      placement,
      at: { node: self.node, parent, parentId, index: Math.max(0, siblingIds.indexOf(id)) },
      node: self.node,
      preview: self.preview,
      handle,
      dx: 0,
      dy: 0,
      others,
      siblings,
      targets: parentBox ? [parentBox, ...siblings] : siblings,
      spacing: spacingIndex(siblings),
      drop: null,
      index: null,
    };
    if (handle !== null) g.resize = beginResize(this.host(), g);
    return g;
  }

  private members(g: Gesture): Member[] {
    return [{ id: g.id, start: g.start, node: g.node, preview: g.preview }, ...g.others];
  }

  private childrenOf(parentId: string): Child[] {
    const ix = this.env.ix!;
    return childIds(ix, parentId).map((c) => ({ id: c, box: this.env.boxOf(c), absolute: isAbsolute(ix.node.get(c)) }));
  }

  update(g: Gesture, rawDx: number, rawDy: number, m: GestureModifiers): void {
    const ix = this.env.ix;
    if (!ix) return;
    if (g.resize) return updateResize(this.host(), g, g.resize, rawDx, rawDy, m);
    let dx = rawDx;
    let dy = rawDy;
    let locked: "x" | "y" | null = null;
    if (m.shift) {
      if (Math.abs(dx) > Math.abs(dy)) {
        dy = 0;
        locked = "y";
      } else {
        dx = 0;
        locked = "x";
      }
    }
    // Drop target: one nested node that may leave its parent.
    g.drop = null;
    g.index = null;
    const parentType = g.at.parent?.type;
    if (g.others.length === 0 && !g.topLevel && !m.keep && parentType !== "group" && parentType !== "boolean" && g.placement !== "locked") {
      g.drop = dropTarget({
        pointer: m.pointer,
        size: g.start,
        parentId: g.at.parentId,
        flow: g.placement === "flow",
        parentBox: g.at.parentId ? this.env.boxOf(g.at.parentId) ?? null : null,
        frames: this.env.frames(),
        within: (f) => chainOf(ix, f).includes(g.id),
        free: m.free,
      });
    }
    const members = this.members(g);
    let guides: Line[] = [];
    let marks: SpacingMark[] = [];
    if (m.snap && g.drop === null && g.placement === "free") {
      const union = unionRects(members.map((x) => moved(x.start, dx, dy)))!;
      const s = snapRect({ rect: union, targets: g.targets, spacing: g.spacing, threshold: snapPx / this.env.zoom, locked });
      dx += s.dx;
      dy += s.dy;
      guides = s.guides;
      marks = s.marks;
    }
    g.dx = dx;
    g.dy = dy;
    const box = moved(g.start, dx, dy);
    let line: Line | null = null;
    let into: Rect | null = null;
    const intoId = g.drop === "page" ? null : g.drop;
    if (intoId) {
      const target = ix.node.get(intoId);
      const axis = layoutOf(target);
      into = this.env.boxOf(intoId) ?? null;
      if (axis && into) {
        const kids = this.childrenOf(intoId);
        const a = axis === "horizontal" ? "x" : "y";
        g.index = insertionIndex(kids, box, a);
        line = insertionLine(kids, g.index, into, a);
      }
    } else if (g.drop === null && g.placement === "flow" && g.at.parentId) {
      const axis = layoutOf(g.at.parent) === "vertical" ? "y" : "x";
      const kids = this.childrenOf(g.at.parentId);
      const parentBox = this.env.boxOf(g.at.parentId);
      g.index = insertionIndex(kids, box, axis, g.id);
      if (parentBox) line = insertionLine(kids, g.index, parentBox, axis, g.id);
    }
    for (const x of members) x.preview?.set({ dx, dy });
    this.emit({
      id: g.id,
      box: members.length > 1 ? unionRects(members.map((x) => moved(x.start, dx, dy)))! : box,
      topLevel: g.topLevel,
      guides,
      marks,
      moving: { ids: members.map((x) => x.id), dx, dy },
      line,
      into,
    });
  }

  // The operations the gesture ends with, as it stands.
  operations(g: Gesture): EditOp[] {
    if (g.resize) return resizeFinishOps(g, g.resize);
    if (g.drop !== null) {
      const target = g.drop;
      const parentBox = target === "page" ? null : this.env.boxOf(target) ?? null;
      return dropOps(g.id, target, target === "page" ? null : g.index, moved(g.start, g.dx, g.dy), parentBox);
    }
    if (g.placement === "flow" && g.at.parentId) {
      return g.index === null ? [] : reorderOps(g.id, g.at.parentId, g.at.index, g.index);
    }
    return moveByOps(this.members(g).map((x) => ({ id: x.id, ...this.position(x) })), g.dx, g.dy);
  }

  // x and y as the document holds them: the node's own values, else from its box and its parent's.
  private position(x: Member): { x: number; y: number } {
    const p = this.parentOf(x.id);
    const pb = p === null ? undefined : this.env.boxOf(p);
    return {
      x: num(x.node.x) ?? x.start.x - (pb?.x ?? 0),
      y: num(x.node.y) ?? x.start.y - (pb?.y ?? 0),
    };
  }

  finish(g: Gesture): Promise<void> {
    const previews = g.resize ? resizePreviews(g, g.resize) : this.members(g).map((x) => x.preview).filter((p): p is LivePreview => p !== null);
    const ops = this.operations(g);
    return this.commit(ops, previews, g.frameId, g);
  }

  cancel(g: Gesture): void {
    for (const p of g.resize ? resizePreviews(g, g.resize) : this.members(g).map((x) => x.preview)) p?.restore();
    this.emit(null);
  }

  private commit(ops: EditOp[], previews: LivePreview[], frameId: string, g: Pick<Gesture, "others">): Promise<void> {
    return this.send(ops, previews, frameId, g).then(() => undefined);
  }

  // Commits and answers with the edit's result (undefined when nothing was sent or it failed).
  private send(ops: EditOp[], previews: LivePreview[], frameId: string, g: Pick<Gesture, "others">): Promise<EditResult | undefined> {
    const edit = this.env.edit;
    if (ops.length === 0 || !edit) {
      for (const p of previews) p.restore();
      this.emit(null);
      return Promise.resolve(undefined);
    }
    this.releaseHeld();
    const frames = new Map([[frameId, this.env.rendered(frameId)]]);
    for (const o of g.others) {
      const f = chainOf(this.env.ix!, o.id)[0];
      if (!frames.has(f)) frames.set(f, this.env.rendered(f));
    }
    const held: Held = { frames, previews, timer: setTimeout(() => this.releaseHeld(held), holdMs) };
    this.held = held;
    if (this.state) this.emit({ ...this.state, guides: [], marks: [], line: null, into: null });
    const touched: string[] = [];
    for (const op of ops) {
      const props = op.props as Record<string, unknown> | undefined;
      if (op.op !== "update" || !props || typeof op.id !== "string") continue;
      const rem = { ...this.remembered.get(op.id) };
      if (typeof props.x === "number") rem.x = props.x;
      if (typeof props.y === "number") rem.y = props.y;
      if (rem.x !== undefined || rem.y !== undefined) {
        this.remembered.set(op.id, rem);
        touched.push(op.id);
      }
    }
    return edit(ops).then(
      (res) => {
        if (res) return res;
        for (const id of touched) this.remembered.delete(id);
        this.releaseHeld(held);
        return undefined;
      },
      () => {
        for (const id of touched) this.remembered.delete(id);
        this.releaseHeld(held);
        return undefined;
      },
    );
  }

  // Editing a node in place (its text in an editor laid over it, or its points): the element is
  // hidden from now on, and `done` commits like a gesture, so the element shows again once its
  // frame has the edit's render (at once when nothing is sent or the edit fails). Null when
  // editing is not allowed or the node is not on the page.
  editInPlace(id: string): InPlaceEdit | null {
    const ix = this.env.ix;
    if (!this.canEdit() || !ix || !ix.node.has(id)) return null;
    this.flush();
    // A held preview of the same element would otherwise restore over this one.
    this.releaseHeld();
    const el = this.env.element(id);
    const preview = el ? new LivePreview(el) : null;
    preview?.set({ hidden: true });
    const frameId = chainOf(ix, id)[0];
    let ended = false;
    return {
      done: (ops, after) => {
        if (ended) return Promise.resolve();
        ended = true;
        if (ops.length === 0 || !this.env.edit) {
          preview?.restore();
          after?.(undefined);
          return Promise.resolve();
        }
        return this.send(ops, preview ? [preview] : [], frameId, { others: [] }).then((res) => after?.(res));
      },
    };
  }

  // Called whenever the renders may have changed: a held preview ends when its frame reloaded.
  checkRenders(): void {
    const h = this.held;
    if (!h) return;
    for (const [f, html] of h.frames) {
      if (this.env.rendered(f) !== html) return this.releaseHeld(h);
    }
  }

  private releaseHeld(which: Held | null = this.held): void {
    if (!which || which !== this.held) return;
    clearTimeout(which.timer);
    this.held = null;
    for (const p of which.previews) p.restore();
    this.emit(null);
  }

  get holding(): boolean {
    return this.held !== null;
  }

  // Arrow keys: a flow child moves one place along its parent's axis; free layers move by 1
  // (10 with Shift), committed 350 ms after the last press. Returns whether the key was used.
  onKey(e: { key: string; shiftKey: boolean; mod: boolean }, selection: string[]): boolean {
    const step = arrows[e.key];
    if (!step) {
      if (!modifierKeys.has(e.key)) this.flush();
      return false;
    }
    if (e.mod || !this.canEdit() || selection.length === 0) return false;
    const ix = this.env.ix!;
    if (selection.length === 1 && !this.nudge) {
      const id = selection[0];
      const parentId = this.parentOf(id);
      const parent = parentId === null ? null : this.nodeOf(parentId);
      if (!isLocked(ix, id) && placementOf(id, this.nodeOf(id), parent) === "flow" && parentId) {
        const axis = layoutOf(parent);
        const along = axis === "vertical" ? step[1] : step[0];
        if (along === 0) return true;
        const siblings = childIds(ix, parentId);
        const from = siblings.indexOf(id);
        const to = Math.min(siblings.length - 1, Math.max(0, from + along));
        const ops = reorderOps(id, parentId, from, to);
        if (ops.length > 0) void this.env.edit!(ops);
        return true;
      }
    }
    const free = selection.filter((id) => {
      const p = this.parentOf(id);
      return !isLocked(ix, id) && placementOf(id, this.nodeOf(id), p === null ? null : this.nodeOf(p)) === "free";
    });
    if (free.length === 0) return false;
    let n = this.nudge;
    const same = n && n.gesture.id === free[0] && n.gesture.others.length === free.length - 1;
    if (!n || !same) {
      this.flush();
      this.releaseHeld();
      const g = this.start(free[0], null, free);
      if (!g) return false;
      n = { gesture: g, dx: 0, dy: 0, timer: setTimeout(() => undefined, 0) };
      this.nudge = n;
    }
    const by = e.shiftKey ? 10 : 1;
    n.dx += step[0] * by;
    n.dy += step[1] * by;
    const g = n.gesture;
    this.update(g, n.dx, n.dy, { shift: false, alt: false, snap: false, pointer: { x: 0, y: 0 }, free: false, keep: true });
    clearTimeout(n.timer);
    n.timer = setTimeout(() => this.flush(), nudgeCommitMs);
    return true;
  }

  // Commits a pending nudge now.
  flush(): void {
    const n = this.nudge;
    if (!n) return;
    this.nudge = null;
    clearTimeout(n.timer);
    void this.finish(n.gesture);
  }

  dispose(): void {
    this.flush();
  }

  // Turning, rounding and spacing: their gestures live in handleGestures.
  private host(): HandleHost {
    return {
      env: this.env,
      canEdit: () => this.canEdit(),
      nodeOf: (id) => this.nodeOf(id),
      parentOf: (id) => this.parentOf(id),
      emit: (s) => this.emit(s),
      commit: (ops, previews, frameId) => this.commit(ops, previews, frameId, { others: [] }),
      snapPx,
    };
  }

  private beginHandle<T>(make: (h: HandleHost) => T | null): T | null {
    this.flush();
    this.releaseHeld();
    return make(this.host());
  }

  beginTurn = (id: string, pointer: Point): TurnGesture | null => this.beginHandle((h) => beginTurn(h, id, pointer));
  turn = (g: TurnGesture, pointer: Point, shift: boolean): void => turn(this.host(), g, pointer, shift);
  finishTurn = (g: TurnGesture): Promise<void> => finishTurn(this.host(), g);
  beginRadius = (id: string, corner: Corner): RadiusGesture | null => this.beginHandle((h) => beginRadius(h, id, corner));
  round = (g: RadiusGesture, pointer: Point, alt: boolean): void => round(this.host(), g, pointer, alt);
  finishRadius = (g: RadiusGesture): Promise<void> => finishRadius(this.host(), g);
  beginSpacing = (id: string, part: SpacingPart): SpacingGesture | null => this.beginHandle((h) => beginSpacing(h, id, part));
  space = (g: SpacingGesture, dx: number, dy: number, shift: boolean, alt: boolean): void => space(this.host(), g, dx, dy, shift, alt);
  finishSpacing = (g: SpacingGesture): Promise<void> => finishSpacing(this.host(), g);
  cancelHandle = (g: TurnGesture | RadiusGesture | SpacingGesture): void => cancelHandleGesture(this.host(), g);
}
