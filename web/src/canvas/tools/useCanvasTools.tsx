// The drawing tools, the pen, text editing in place and point editing of paths, wired to the canvas:
// the canvas hands its presses, moves, releases and double-clicks here first, and draws `overlay`.
// Each tool is a state object; this hook keeps them for the canvas, feeds them the page, and
// installs their keys.
import { useEffect, useReducer, useRef, type ReactNode } from "react";
import { toast } from "sonner";
import { useCanvasView } from "../../stores/canvasView";
import type { Viewport } from "../../geometry/viewport";
import { useEditor, usePrimary } from "../../editor/context";
import type { DocNode } from "../../document/expand";
import type { TreeIndex } from "../../editor/tree";
import type { InPlaceEdit } from "../manipulate/controller";
import { useCommandKeys } from "../../commands/dispatch";
import type { ToolEnv } from "./env";
import { DrawTool } from "./draw";
import { PenTool } from "./penTool";
import { PointEditTool } from "./pointEditTool";
import { TextTool } from "./textTool";
import type { ToolPointer } from "./tool";
import "./tools.css";

// What the tools take from the canvas; the document, its boxes, editing and the pause come from
// the editor.
export interface ToolsCanvas {
  ix: TreeIndex | null;
  page: DocNode[];
  // The document's root, for its variables and text styles.
  root?: Record<string, unknown> | null;
  viewport: Viewport;
  // The colour of lines and text drawn straight onto the page (it must stand out from the canvas).
  pageInk: string;
  // The canvas controller's in-place editing: hides the node's element until its edit is in.
  editInPlace(id: string): InPlaceEdit | null;
}

export interface CanvasTools {
  // Each returns true when the tools took the event.
  press(e: ToolPointer): boolean;
  move(e: ToolPointer): boolean;
  release(e: ToolPointer): boolean;
  // Enter and double-click: text editing for a text node, point editing for a path; false for
  // any other node.
  startEditing(id: string): boolean;
  overlay: ReactNode;
}

interface Tools {
  draw: DrawTool;
  pen: PenTool;
  points: PointEditTool;
  text: TextTool;
}

function makeTools(env: () => ToolEnv, changed: () => void): Tools {
  const text = new TextTool(env, changed, null);
  return { text, draw: new DrawTool(env, changed, text), pen: new PenTool(env, changed, null), points: new PointEditTool(env, changed, null) };
}

export function useCanvasTools(canvas: ToolsCanvas): CanvasTools {
  const ed = useEditor();
  const env: ToolEnv = {
    ...canvas, root: canvas.root ?? null, docId: ed.docId, boxOf: ed.boxOf, edit: ed.edit, pauseText: ed.pauseText,
    select: (id) => ed.selection.select(id),
    tool: () => useCanvasView.getState().tool,
    setTool: (t) => useCanvasView.getState().setTool(t),
    toast: (t) => toast(t),
  };
  const envRef = useRef(env);
  envRef.current = env;
  const [, changed] = useReducer((n: number) => n + 1, 0);
  const made = useRef<Tools | null>(null);
  if (made.current === null) made.current = makeTools(() => envRef.current, changed);
  const { draw, pen, points, text } = made.current;
  const tool = useCanvasView((s) => s.tool);
  const selectedId = usePrimary();

  const startEditing = (id: string): boolean => {
    const { ix, boxOf, pauseText } = envRef.current;
    const node = ix?.node.get(id);
    const box = boxOf(id);
    if (!node || !box) return false;
    if (node.type !== "text" && node.type !== "path") return false;
    if (pauseText) {
      toast(pauseText);
      return true;
    }
    if (node.type === "text") {
      text.editExisting(id, node, box);
      return true;
    }
    const r = points.read(id);
    if (!r) return false;
    if ("error" in r) {
      toast.error(r.error);
      return true;
    }
    points.leave();
    ed.selection.select(id);
    points.start(r.edit);
    return true;
  };

  // Switching away from the pen finishes its path open; another tool or selection leaves point editing.
  useEffect(() => {
    if (tool !== "pen") pen.finish(false);
    if (tool !== "select") points.leave();
  }, [tool, pen, points]);
  useEffect(() => {
    const cur = points.state;
    if (cur && selectedId !== cur.edit.id) points.leave();
  }, [selectedId, points]);

  // After a render the path's box or geometry changed: read it again.
  const pathId = points.state?.edit.id ?? null;
  const liveNode = pathId ? env.ix?.node.get(pathId) : undefined;
  const liveBox = pathId ? env.boxOf(pathId) : undefined;
  const liveKey = liveNode && liveBox ? `${liveBox.x},${liveBox.y},${liveBox.width},${liveBox.height}|${String(liveNode.geometry)}` : "";
  useEffect(() => {
    if (liveKey) points.refresh();
  }, [liveKey, points]);

  // Keys of the pen and of point editing, and Enter on a selected text or path node; taken before
  // the canvas's own keys.
  useCommandKeys("tools", {
    drawing: () => pen.state !== null,
    editingPoints: () => points.state !== null,
    finishPen: () => pen.finish(false),
    penBackspace: () => pen.backspace(),
    leavePath: () => points.leave(),
    deleteAnchor: () => points.deletePicked(),
    editSelected: (t) => {
      // Enter on a focused button presses the button; on a layer row it belongs to the tree.
      if (t instanceof HTMLButtonElement) return false;
      if (t instanceof Element && t.closest('[role="tree"]')) return false;
      if (useCanvasView.getState().tool !== "select") return false;
      const list = ed.selection.ids;
      const sel = list.length === 1 ? list[0] : null;
      const node = sel ? envRef.current.ix?.node.get(sel) : undefined;
      if (!sel || (node?.type !== "text" && node?.type !== "path")) return false;
      startEditing(sel);
      return true;
    },
  }, true);

  // A press goes to point editing first, then the pen, then drawing; moves and releases to the
  // gesture under way.
  const press = (e: ToolPointer): boolean => points.pointerDown(e) || pen.pointerDown(e) || draw.pointerDown(e);
  const move = (e: ToolPointer): boolean => draw.pointerMove(e) || pen.pointerMove(e) || points.pointerMove(e);
  const release = (e: ToolPointer): boolean => draw.pointerUp(e) || pen.pointerUp() || points.pointerUp();

  // One of the drawn shape, the pen's path or the edited points at a time, and the text field.
  const overlay = draw.overlay() ?? pen.overlay() ?? points.overlay();

  return {
    press,
    move,
    release,
    startEditing,
    overlay: (
      <>
        {overlay}
        {text.overlay()}
      </>
    ),
  };
}
