// The select tool: a press on a layer selects it, a drag moves it, a drag from a handle of the
// selection resizes, turns, rounds or spaces it, a drag from empty page (or inside an unselected
// top-level frame) draws a marquee, and a drag that can move nothing pans. The canvas's world is
// reached only through the host, so that the transitions run without one.
import type { Gesture, GestureModifiers } from "../manipulate/controller";
import type { Grip, GripGesture } from "../manipulate/grips";
import { rectFromPoints, screenToCanvas, type Point, type Rect, type Viewport } from "../../geometry/viewport";
import type { Tool, ToolKey, ToolPointer } from "./tool";

export const dragThreshold = 3;

export interface SelectHost {
  viewport(): Viewport;
  // The selection as it is now.
  selectedIds(): string[];
  primary(): string | null;
  isSelected(id: string): boolean;
  select(id: string | null): void;
  toggle(id: string): void;
  selectMany(ids: string[]): void;
  hover(id: string | null): void;
  // What a press at a screen point lands on: the deepest node under it, and the node it targets
  // at the selection's depth (Meta or Control: the deepest).
  hitAt(p: Point): string | null;
  depthOf(hit: string, deepest: boolean): string | null;
  // One level deeper than the selection towards the hit node (a double-click).
  deeperOf(hit: string): string | null;
  // Text editing of a text node, point editing of a path; false for any other node.
  startEditing(id: string): boolean;
  // The frame whose label is under the pressed element, and the handle of the selection there.
  labelOf(target: EventTarget | null): string | null;
  gripOf(target: EventTarget | null): Grip | null;
  // A top-level frame with children: a drag inside it, unselected, draws a marquee in it.
  marqueeScope(id: string): boolean;
  // The layers a marquee selects; null without a page index.
  marqueeSelection(scope: string | null, rect: Rect, held: string[], shift: boolean): string[] | null;
  showMarquee(rect: Rect | null): void;
  showPanning(on: boolean): void;
  setViewport(v: Viewport): void;
  // Tells the pause while agents design, if any.
  warnPaused(): void;
  // Space held keeps a moving layer in its parent.
  keep(): boolean;
  // The move controller.
  beginMove(id: string, selection: string[]): Gesture | null;
  updateMove(g: Gesture, dx: number, dy: number, m: GestureModifiers): void;
  endMove(g: Gesture, cancelled: boolean): void;
  beginGrip(grip: Grip, id: string, start: Point, selection: string[]): GripGesture | null;
  moveGrip(g: GripGesture, dx: number, dy: number, m: GestureModifiers): void;
  endGrip(g: GripGesture, cancelled: boolean): void;
  // The arrows' nudge of the selection; true when the key was taken.
  nudge(key: ToolKey, selection: string[]): boolean;
}

interface PressBase {
  pointerId: number;
  start: Point; // screen
  shift: boolean;
  held: string[]; // the selection at the press
  viewportAtPress: Viewport;
}

// The press before the pointer moved past the drag threshold.
export interface Pressing extends PressBase {
  kind: "pressing";
  target: string | null;
  scope: string | null | undefined; // undefined: no marquee scope; null: the page
  selectedAtPress: boolean;
  grip: Grip | null; // pressed on a handle of the selection
}

export type SelectState =
  | { kind: "idle" }
  | Pressing
  | (PressBase & { kind: "marquee"; scope: string | null })
  | (PressBase & { kind: "moving"; gesture: Gesture })
  | (PressBase & { kind: "grip"; gesture: GripGesture | null }) // null: a handle whose gesture could not start
  | (PressBase & { kind: "panning" });

const idle: SelectState = { kind: "idle" };

const pressBase = ({ pointerId, start, shift, held, viewportAtPress }: PressBase): PressBase => ({ pointerId, start, shift, held, viewportAtPress });

export class SelectTool implements Tool {
  state: SelectState = idle;

  constructor(public host: SelectHost) {}

  get pressed(): boolean {
    return this.state.kind !== "idle";
  }

  private base(e: ToolPointer): PressBase {
    return { pointerId: e.pointerId, start: e.screen, shift: e.shift, held: this.host.selectedIds(), viewportAtPress: this.host.viewport() };
  }

  // A press that only pans: the middle button, the hand tool, Space held, or a tool that does not select.
  pan(e: ToolPointer): void {
    this.state = { ...this.base(e), kind: "panning" };
    this.host.showPanning(true);
  }

  pointerDown(e: ToolPointer): boolean {
    const h = this.host;
    const base = this.base(e);
    const primary = h.primary();
    const grip = primary ? h.gripOf(e.target) : null;
    if (grip) {
      h.warnPaused();
      this.state = { ...base, kind: "pressing", target: primary, scope: undefined, selectedAtPress: true, grip };
      return true;
    }
    // A press on a frame's label targets that frame: a click selects it, a drag moves it.
    const labelled = h.labelOf(e.target);
    const hit = labelled ?? h.hitAt(e.screen);
    const target = labelled ?? (hit ? h.depthOf(hit, e.mod) : null);
    const chosen = target !== null && h.isSelected(target);
    let scope: string | null | undefined;
    if (labelled) scope = undefined;
    else if (hit === null) scope = null;
    else if (target !== null && !chosen && h.marqueeScope(target)) scope = target;
    if (target !== null && !chosen && scope === undefined) {
      if (e.shift) h.toggle(target);
      else h.select(target);
    }
    this.state = { ...base, kind: "pressing", target, scope, selectedAtPress: chosen, grip: null };
    return true;
  }

  pointerMove(e: ToolPointer): boolean {
    const h = this.host;
    let s = this.state;
    if (s.kind === "idle") {
      const hit = h.hitAt(e.screen);
      h.hover(hit ? h.depthOf(hit, e.mod) : null);
      return true;
    }
    const dx = e.screen.x - s.start.x;
    const dy = e.screen.y - s.start.y;
    const vp = h.viewport();
    if (s.kind === "pressing" && Math.hypot(dx, dy) > dragThreshold) {
      const { target, scope, grip } = s;
      const base = pressBase(s);
      // Without a marquee scope a drag moves the target, or pans when no move can start.
      if (scope !== undefined) s = { ...base, kind: "marquee", scope };
      else if (grip) {
        const gesture = target !== null ? h.beginGrip(grip, target, screenToCanvas(vp, s.start), h.selectedIds()) : null;
        s = { ...base, kind: "grip", gesture };
      } else {
        const gesture = target !== null ? h.beginMove(target, h.selectedIds()) : null;
        s = gesture ? { ...base, kind: "moving", gesture } : { ...base, kind: "panning" };
      }
      this.state = s;
      if (s.kind === "panning") h.showPanning(true);
    }
    const m = (): GestureModifiers => ({ shift: e.shift, alt: e.alt, snap: true, pointer: e.canvas, free: e.free, keep: h.keep() });
    if (s.kind === "moving") h.updateMove(s.gesture, dx / vp.zoom, dy / vp.zoom, m());
    if (s.kind === "grip" && s.gesture) h.moveGrip(s.gesture, dx / vp.zoom, dy / vp.zoom, m());
    if (s.kind === "panning") {
      h.setViewport({ ...s.viewportAtPress, x: s.viewportAtPress.x + dx, y: s.viewportAtPress.y + dy });
    } else if (s.kind === "marquee") {
      const picked = h.marqueeSelection(s.scope, rectFromPoints(screenToCanvas(vp, s.start), e.canvas), s.held, s.shift);
      if (picked) {
        h.showMarquee(rectFromPoints(s.start, e.screen));
        h.selectMany(picked);
      }
    }
    return true;
  }

  pointerUp(e: ToolPointer): boolean {
    const h = this.host;
    const s = this.state;
    this.state = idle;
    h.showPanning(false);
    h.showMarquee(null);
    if (s.kind === "moving") h.endMove(s.gesture, e.cancelled);
    if (s.kind === "grip" && s.gesture) h.endGrip(s.gesture, e.cancelled);
    // A click: a press released before it became a drag.
    if (s.kind !== "pressing" || s.pointerId !== e.pointerId) return true;
    if (s.shift) {
      if (s.target !== null && (s.scope !== undefined || s.selectedAtPress)) h.toggle(s.target);
    } else {
      h.select(s.target);
    }
    return true;
  }

  // A double-click goes one level deeper, or edits the text or the points of what it lands on.
  doubleClick(p: Point): void {
    const h = this.host;
    const hit = h.hitAt(p);
    if (!hit) return;
    const deeper = h.deeperOf(hit);
    if (deeper && h.startEditing(deeper)) return;
    h.select(deeper);
  }

  keyDown(e: ToolKey): boolean {
    return this.host.nudge(e, this.host.selectedIds());
  }
}
