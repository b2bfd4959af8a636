// The pen as a tool: presses place anchors (a drag while pressed gives the last its handles), the
// pointer between presses draws the rubber band, and the path is inserted when it is closed on its
// first anchor, finished by a key or left by switching tools.
import { dropParent } from "../../editor/insert";
import type { ReactNode } from "react";
import { canvasToScreen, type Point } from "../../geometry/viewport";
import { PenOverlay } from "./overlays";
import { ToolState } from "./env";
import { penBackspace, penDrag, penOps, penPress, rubberBand, type PenState } from "./pen";
import type { Tool, ToolPointer } from "./tool";

export interface PenSession {
  state: PenState;
  pressing: Point | null; // screen point of the press while the button is down
  hover: Point | null; // canvas
}

export class PenTool extends ToolState<PenSession | null> implements Tool {
  pointerDown(e: ToolPointer): boolean {
    if (e.button !== 0 || this.env().tool() !== "pen") return false;
    if (!this.canEdit()) {
      this.refuse();
      return true;
    }
    const env = this.env();
    const cur = this.state;
    const parent = cur ? cur.state.parent : dropParent(env.ix, env.boxOf, e.canvas);
    const res = penPress(cur?.state ?? null, e.canvas, e.shift, env.viewport.zoom, parent);
    if (res.kind === "closed") {
      this.finish(true, res.state);
      return true;
    }
    this.set({ state: res.state, pressing: e.screen, hover: null });
    return true;
  }

  pointerMove(e: ToolPointer): boolean {
    const p = this.state;
    if (!p) return false;
    if (p.pressing) this.set({ ...p, state: penDrag(p.state, e.canvas, this.env().viewport.zoom) });
    else this.set({ ...p, hover: e.canvas });
    return true;
  }

  pointerUp(): boolean {
    const p = this.state;
    if (!p) return false;
    if (p.pressing) this.set({ ...p, pressing: null });
    return true;
  }

  // Inserts the path drawn so far (closed or open) and goes back to the select tool.
  finish(closed: boolean, path?: PenState): void {
    const cur = this.state;
    if (!cur) return;
    this.set(null);
    const ops = penOps(path ?? cur.state, closed, this.ctx());
    const env = this.env();
    if (env.tool() === "pen") env.setTool("select");
    void this.send(ops, true);
  }

  // Backspace: the last anchor goes; without one left the path and the pen are dropped.
  backspace(): void {
    const p = this.state;
    if (!p) return;
    const next = penBackspace(p.state);
    if (next) this.set({ ...p, state: next });
    else {
      this.set(null);
      this.env().setTool("select");
    }
  }

  // The anchors so far, and the rubber band to the pointer between presses.
  overlay(): ReactNode {
    const p = this.state;
    if (!p) return null;
    const vp = this.env().viewport;
    const band = p.hover && !p.pressing ? rubberBand(p.state, p.hover, vp.zoom) : null;
    return <PenOverlay subpath={{ closed: false, anchors: p.state.anchors }} band={band} toScreen={(q) => canvasToScreen(vp, q)} />;
  }
}
