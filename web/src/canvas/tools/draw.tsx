// Drawing by drag: frame, rectangle, ellipse, line and text. A press starts the shape, moves past
// the drag threshold size it (previewed), and the release inserts it (a click: at its default
// size) and goes back to the select tool; the text tool opens a text editor instead.
import { dropParent } from "../../editor/insert";
import type { ReactNode } from "react";
import { canvasToScreen, rectToScreen, type Point } from "../../geometry/viewport";
import { DrawPreview } from "./overlays";
import { ToolState, type ToolEnv } from "./env";
import { dragRect, dragThreshold, inkUnder, lineEnd, shapeOps, type ShapeTool } from "./shapes";
import { newTextStyle } from "../../editor/newTextStyle";
import type { TextTool } from "./textTool";
import type { Tool, ToolPointer } from "./tool";

export interface ShapeGesture {
  tool: ShapeTool;
  pointerId: number;
  start: Point; // canvas
  startScreen: Point;
  current: Point;
  dragging: boolean;
  shift: boolean;
  alt: boolean;
}

const shapeTools: readonly string[] = ["frame", "rectangle", "ellipse", "line", "text"];
const isShapeTool = (t: string): t is ShapeTool => shapeTools.includes(t);

export class DrawTool extends ToolState<ShapeGesture | null> implements Tool {
  constructor(env: () => ToolEnv, changed: () => void, private readonly text: TextTool) {
    super(env, changed, null);
  }

  pointerDown(e: ToolPointer): boolean {
    const tool = this.env().tool();
    if (e.button !== 0 || !isShapeTool(tool)) return false;
    if (!this.canEdit()) {
      this.refuse();
      return true;
    }
    this.set({ tool, pointerId: e.pointerId, start: e.canvas, startScreen: e.screen, current: e.canvas, dragging: false, shift: e.shift, alt: e.alt });
    return true;
  }

  pointerMove(e: ToolPointer): boolean {
    const g = this.state;
    if (!g) return false;
    const dragging = g.dragging || Math.hypot(e.screen.x - g.startScreen.x, e.screen.y - g.startScreen.y) > dragThreshold;
    this.set({ ...g, current: e.canvas, dragging, shift: e.shift, alt: e.alt });
    return true;
  }

  pointerUp(e: ToolPointer): boolean {
    const g = this.state;
    if (!g) return false;
    this.set(null);
    if (g.pointerId !== e.pointerId) return true;
    const end = g.dragging ? e.canvas : null;
    const env = this.env();
    env.setTool("select");
    const parent = dropParent(env.ix, env.boxOf, g.start);
    if (g.tool === "text") {
      const r = end ? dragRect(g.start, end, e.shift, e.alt) : null;
      this.text.open({
        target: { kind: "new", parent, at: r ? { x: r.x, y: r.y } : g.start, width: r ? r.width : null },
        inPlace: null,
        rect: r ? { ...r } : { x: g.start.x, y: g.start.y, width: 0, height: 0 },
        minHeight: r ? r.height : 0,
        node: { ...newTextStyle, fill: inkUnder(parent, this.ctx()) },
      });
      return true;
    }
    void this.send(shapeOps({ tool: g.tool, start: g.start, end, shift: e.shift, alt: e.alt }, parent, this.ctx()), true);
    return true;
  }

  // The shape being dragged, once the drag is past the threshold.
  overlay(): ReactNode {
    const g = this.state;
    if (!g?.dragging) return null;
    const vp = this.env().viewport;
    if (g.tool === "line") {
      return <DrawPreview line={{ from: canvasToScreen(vp, g.start), to: canvasToScreen(vp, lineEnd(g.start, g.current, g.shift)) }} />;
    }
    return <DrawPreview rect={rectToScreen(vp, dragRect(g.start, g.current, g.shift, g.alt))} ellipse={g.tool === "ellipse"} />;
  }
}
