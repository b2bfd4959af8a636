// Point editing of a path node with the select tool: anchors and handles are picked and dragged
// (previewed), and each change is sent at once, the node hidden until its frame shows it.
import type { EditResult } from "../../daemon/types";
import { placementOf } from "../../editor/placement";
import type { ReactNode } from "react";
import { canvasToScreen, type Point, type Rect } from "../../geometry/viewport";
import { PathEditOverlay } from "./overlays";
import { ToolState } from "./env";
import type { Subpath } from "./pathData";
import { afterUpdate, deleteAnchor, movePoint, pathEditOps, pickPoint, startPathEdit, type PathEdit, type Pick } from "./pointEdit";
import type { Tool, ToolPointer } from "./tool";

export interface PathSession {
  edit: PathEdit;
  subpaths: Subpath[];
  picked: Pick | null;
  drag: { pick: Pick; start: Point; base: Subpath[]; moved: boolean } | null;
  pending: boolean;
  // The last change sent, and the path's box when it went: until a render moves that box, the
  // points as sent are the right ones, whatever the document's new geometry maps to in the old box.
  sent?: { geometry: unknown; before: Rect | undefined } | null;
}

const session = (edit: PathEdit): PathSession => ({ edit, subpaths: edit.subpaths, picked: null, drag: null, pending: false });
const sameBox = (a: Rect | undefined, b: Rect | undefined) =>
  !!a && !!b && a.x === b.x && a.y === b.y && a.width === b.width && a.height === b.height;

export class PointEditTool extends ToolState<PathSession | null> implements Tool {
  // The path node's points as the document has them now; null when the node is not there.
  read(id: string): { edit: PathEdit } | { error: string } | null {
    const { ix, boxOf } = this.env();
    const node = ix?.node.get(id);
    const box = boxOf(id);
    if (!ix || !node || !box) return null;
    const parentId = ix.parent.get(id) ?? null;
    const parent = parentId ? (ix.node.get(parentId) ?? null) : null;
    const free = placementOf(id, node, parent) === "free";
    return startPathEdit(id, node, box, free);
  }

  start(edit: PathEdit): void {
    this.set(session(edit));
  }

  leave(): void {
    if (this.state) this.set(null);
  }

  // Reads the path again, after a failed or refused change.
  private reread(id: string): void {
    if (this.state?.edit.id !== id) return;
    const again = this.read(id);
    if (again && "edit" in again) this.set(session(again.edit));
    else this.set(null);
  }

  // A render came in while a change was on its way: read the path again once the change is in.
  private missed = false;

  // After a render changed the path's box or geometry, unless a change or a drag is under way.
  refresh(): void {
    const cur = this.state;
    if (!cur) return;
    if (cur.pending || cur.drag) {
      this.missed = true;
      return;
    }
    this.missed = false;
    const { ix, boxOf } = this.env();
    const id = cur.edit.id;
    if (cur.sent && ix?.node.get(id)?.geometry === cur.sent.geometry && sameBox(boxOf(id), cur.sent.before)) return;
    const again = this.read(id);
    if (!again || "error" in again) {
      this.leave();
      return;
    }
    this.set({ ...cur, edit: again.edit, subpaths: again.edit.subpaths, sent: null });
  }

  // Every change is sent at once; the element stays hidden until the frame shows it.
  private async commit(cur: PathSession, subpaths: Subpath[]): Promise<void> {
    const ops = pathEditOps(cur.edit, subpaths);
    const id = cur.edit.id;
    const inPlace = this.env().editInPlace(id);
    if (!inPlace) {
      this.refuse();
      this.reread(id);
      return;
    }
    const before = this.env().boxOf(id);
    this.set({ ...cur, subpaths, drag: null, pending: true });
    const result = await new Promise<EditResult | undefined>((done) => void inPlace.done(ops, done));
    const now = this.state;
    if (!result) return this.reread(id);
    if (ops[0].op === "delete") {
      if (now?.edit.id === id) this.set(null);
      this.env().select(null);
      return;
    }
    if (now?.edit.id !== id) return;
    const sent = { geometry: (ops[0].props as Record<string, unknown> | undefined)?.geometry, before };
    this.set({ ...now, edit: afterUpdate(now.edit, subpaths, ops[0]), subpaths, pending: false, sent });
    // The document and the render may have come back before the answer did: nothing would read
    // them again, and the points shown would stay those of before. Until the document holds the
    // sent path, its own change reads it again later.
    if (this.missed && this.env().ix?.node.get(id)?.geometry === sent.geometry) this.refresh();
  }

  deletePicked(): void {
    const ps = this.state;
    const pk = ps?.picked;
    if (!ps || !pk || pk.part !== "anchor" || ps.pending) return;
    void this.commit({ ...ps, picked: null }, deleteAnchor(ps.subpaths, pk.sub, pk.anchor));
  }

  pointerDown(e: ToolPointer): boolean {
    const ps = this.state;
    if (e.button !== 0 || !ps || this.env().tool() !== "select") return false;
    // Presses wait while a change of the path is on its way.
    if (ps.pending) return true;
    const pick = pickPoint(ps.subpaths, e.canvas, this.env().viewport.zoom);
    if (pick) {
      this.set({ ...ps, picked: pick, drag: { pick, start: e.canvas, base: ps.subpaths, moved: false } });
      return true;
    }
    this.leave();
    return false;
  }

  pointerMove(e: ToolPointer): boolean {
    const ps = this.state;
    if (!ps?.drag) return false;
    const dx = e.canvas.x - ps.drag.start.x;
    const dy = e.canvas.y - ps.drag.start.y;
    this.set({ ...ps, subpaths: movePoint(ps.drag.base, ps.drag.pick, dx, dy), drag: { ...ps.drag, moved: ps.drag.moved || dx !== 0 || dy !== 0 } });
    return true;
  }

  pointerUp(): boolean {
    const ps = this.state;
    if (!ps?.drag) return false;
    if (ps.drag.moved) void this.commit(ps, ps.subpaths);
    else {
      this.set({ ...ps, drag: null });
      if (this.missed) this.refresh();
    }
    return true;
  }

  // The path's anchors and handles, the picked one marked.
  overlay(): ReactNode {
    const ps = this.state;
    if (!ps) return null;
    const vp = this.env().viewport;
    return <PathEditOverlay subpaths={ps.subpaths} toScreen={(q) => canvasToScreen(vp, q)} picked={ps.picked} />;
  }
}
