// The drawing tools, text editing in place and point editing of paths, wired to the canvas: the
// canvas hands its presses, moves, releases and double-clicks here first, and draws `overlay`.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { toast } from "sonner";
import type { EditOp, EditResult } from "../../daemon/types";
import { selectionOf, useCanvasView, type Viewport } from "../../stores/canvasView";
import { dropParent } from "../insert";
import type { TreeIndex, TreeNode } from "../tree";
import { canvasToScreen, rectToScreen, screenToCanvas, type Point, type Rect } from "../viewport";
import type { InPlaceEdit } from "../manipulate/controller";
import { placementOf } from "../manipulate/placement";
import { DrawPreview, PathEditOverlay, PenOverlay } from "./overlays";
import { TextEditorOverlay } from "./TextEditor";
import { untilShown } from "./shownAgain";
import { penBackspace, penDrag, penOps, penPress, rubberBand, type PenState } from "./pen";
import { afterUpdate, deleteAnchor, movePoint, pathEditOps, pickPoint, startPathEdit, type PathEdit, type Pick } from "./pointEdit";
import type { Subpath } from "./pathData";
import { dragRect, dragThreshold, inkUnder, lineEnd, shapeOps, type PageContext, type ShapeTool } from "./shapes";
import { newTextStyle, textEditOutcome, type TextTarget } from "./textEdit";
import { editorTypography, effectiveTextValue } from "./textValues";
import { adoptFontLinks } from "./webFonts";
import "./tools.css";

export interface ToolsEnv {
  docId: string;
  ix: TreeIndex | null;
  page: TreeNode[];
  // The document's root, for its variables and text styles.
  root?: Record<string, unknown> | null;
  boxOf(id: string): Rect | undefined;
  viewport: Viewport;
  edit: ((ops: EditOp[]) => Promise<EditResult | undefined>) | null;
  pauseText: string | null;
  // The colour of lines and text drawn straight onto the page (it must stand out from the canvas).
  pageInk: string;
  // The canvas controller's in-place editing: hides the node's element until its edit is in.
  editInPlace(id: string): InPlaceEdit | null;
}

interface ShapeGesture {
  tool: ShapeTool;
  pointerId: number;
  start: Point; // canvas
  startScreen: Point;
  current: Point;
  dragging: boolean;
  shift: boolean;
  alt: boolean;
}

interface TextSession {
  target: TextTarget;
  // An existing node's in-place edit.
  inPlace: InPlaceEdit | null;
  rect: Rect; // canvas; width 0 for auto width
  minHeight: number; // canvas
  node: Record<string, unknown>;
  // Ended and sent: the edited text stays in view, read-only, until the frame shows the edit.
  committed?: boolean;
}

interface PenSession {
  state: PenState;
  pressing: Point | null; // screen point of the press while the button is down
  hover: Point | null; // canvas
}

interface PathSession {
  edit: PathEdit;
  subpaths: Subpath[];
  picked: Pick | null;
  drag: { pick: Pick; start: Point; base: Subpath[]; moved: boolean } | null;
  pending: boolean;
}

function frameDocuments(): Document[] {
  const docs: Document[] = [];
  for (const f of Array.from(document.querySelectorAll("iframe"))) {
    try {
      if (f.contentDocument) docs.push(f.contentDocument);
    } catch {
      // A frame of another origin is not ours to read.
    }
  }
  return docs;
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

export interface CanvasTools {
  // Each returns true when the tools took the event.
  press(e: React.PointerEvent, local: Point): boolean;
  move(e: React.PointerEvent, local: Point): boolean;
  release(e: React.PointerEvent, local: Point): boolean;
  // Enter and double-click: text editing for a text node, point editing for a path; false for
  // any other node.
  startEditing(id: string): boolean;
  active: boolean;
  overlay: ReactNode;
}

export function useCanvasTools(env: ToolsEnv): CanvasTools {
  const envRef = useRef(env);
  envRef.current = env;
  const tool = useCanvasView((s) => s.tool);
  const selectedId = useCanvasView((s) => s.selectedId);
  const [shape, setShape] = useState<ShapeGesture | null>(null);
  const [text, setText] = useState<TextSession | null>(null);
  const [pen, setPenState] = useState<PenSession | null>(null);
  const [path, setPathState] = useState<PathSession | null>(null);
  const penRef = useRef<PenSession | null>(null);
  const pathRef = useRef<PathSession | null>(null);
  const shapeRef = useRef<ShapeGesture | null>(null);
  const setPen = (p: PenSession | null) => {
    penRef.current = p;
    setPenState(p);
  };
  const setPath = (p: PathSession | null) => {
    pathRef.current = p;
    setPathState(p);
  };
  const setShapeG = (g: ShapeGesture | null) => {
    shapeRef.current = g;
    setShape(g);
  };

  const ctx = (): PageContext => ({ ix: envRef.current.ix, page: envRef.current.page, boxOf: envRef.current.boxOf, pageInk: envRef.current.pageInk });
  const canEdit = () => {
    const e = envRef.current;
    return e.edit !== null && e.ix !== null && !e.pauseText;
  };
  const refuse = () => {
    const t = envRef.current.pauseText;
    if (t) toast(t);
  };
  const zoom = () => envRef.current.viewport.zoom;
  const toCanvas = (p: Point) => screenToCanvas(envRef.current.viewport, p);

  const send = async (ops: EditOp[], select: boolean): Promise<EditResult | undefined> => {
    const edit = envRef.current.edit;
    if (!edit || ops.length === 0) return undefined;
    const result = await edit(ops);
    if (select && result?.ids && result.ids.length > 0) useCanvasView.getState().select(result.ids[0]);
    return result;
  };

  // ---- the pen ----
  const finishPen = (closed: boolean) => {
    const cur = penRef.current;
    if (!cur) return;
    setPen(null);
    const ops = penOps(cur.state, closed, ctx());
    if (useCanvasView.getState().tool === "pen") useCanvasView.getState().setTool("select");
    void send(ops, true);
  };

  // ---- point editing ----
  const readPath = (id: string): { edit: PathEdit } | { error: string } | null => {
    const { ix, boxOf } = envRef.current;
    const node = ix?.node.get(id);
    const box = boxOf(id);
    if (!ix || !node || !box) return null;
    const parentId = ix.parent.get(id) ?? null;
    const parent = parentId ? (ix.node.get(parentId) ?? null) : null;
    const free = placementOf(id, node, parent) === "free";
    return startPathEdit(id, node, box, free);
  };

  const leavePath = () => {
    if (pathRef.current) setPath(null);
  };

  // Reads the path again, after a failed or refused change.
  const rereadPath = (id: string) => {
    if (pathRef.current?.edit.id !== id) return;
    const again = readPath(id);
    if (again && "edit" in again) setPath({ edit: again.edit, subpaths: again.edit.subpaths, picked: null, drag: null, pending: false });
    else setPath(null);
  };

  // Every change is sent at once; the element stays hidden until the frame shows it.
  const commitPath = async (cur: PathSession, subpaths: Subpath[]) => {
    const ops = pathEditOps(cur.edit, subpaths);
    const id = cur.edit.id;
    const inPlace = envRef.current.editInPlace(id);
    if (!inPlace) {
      refuse();
      rereadPath(id);
      return;
    }
    setPath({ ...cur, subpaths, drag: null, pending: true });
    const result = await new Promise<EditResult | undefined>((done) => void inPlace.done(ops, done));
    const now = pathRef.current;
    if (!result) return rereadPath(id);
    if (ops[0].op === "delete") {
      if (now?.edit.id === id) setPath(null);
      useCanvasView.getState().select(null);
      return;
    }
    if (now?.edit.id !== id) return;
    setPath({ ...now, edit: afterUpdate(now.edit, subpaths, ops[0]), subpaths, pending: false });
  };

  // ---- text editing ----
  const openText = (s: TextSession) => {
    const fam = effectiveTextValue(s.node, "fontFamily", {
      variables: isObject(envRef.current.root?.variables) ? (envRef.current.root!.variables as Record<string, unknown>) : null,
      textStyles: isObject(envRef.current.root?.textStyles) ? (envRef.current.root!.textStyles as Record<string, unknown>) : null,
    });
    if (typeof fam === "string") adoptFontLinks(fam, frameDocuments());
    setText(s);
  };

  const endText = (s: TextSession, boxText: string) => {
    const out = textEditOutcome(s.target, boxText, ctx());
    if (out.ops.length === 0 || !envRef.current.edit) setText(null);
    else setText({ ...s, committed: true });
    // Only the session that ended is closed: another edit may have begun meanwhile.
    const release = () => setText((cur) => (cur && cur.committed && cur.target === s.target ? null : cur));
    const docId = envRef.current.docId;
    if (s.inPlace) {
      const id = s.target.kind === "existing" ? s.target.id : "";
      void s.inPlace.done(out.ops, (r) => {
        if (r && out.clearSelection) useCanvasView.getState().select(null);
        if (r && id) void untilShown(docId, id, true).then(release);
        else release();
      });
      return;
    }
    void send(out.ops, true).then((r) => {
      const id = r?.ids?.[0];
      if (id) void untilShown(docId, id, false).then(release);
      else release();
    });
  };

  const startEditing = (id: string): boolean => {
    const { ix, boxOf } = envRef.current;
    const node = ix?.node.get(id);
    if (!node || !boxOf(id)) return false;
    if (node.type !== "text" && node.type !== "path") return false;
    if (!canEdit()) {
      refuse();
      return true;
    }
    if (node.type === "text") {
      const inPlace = envRef.current.editInPlace(id);
      if (!inPlace) {
        refuse();
        return true;
      }
      const box = boxOf(id)!;
      const wraps = typeof node.textGrowth === "string" && node.textGrowth !== "auto";
      openText({
        target: { kind: "existing", id, content: typeof node.content === "string" ? node.content : "" },
        inPlace,
        rect: { x: box.x, y: box.y, width: wraps ? box.width : 0, height: box.height },
        minHeight: box.height,
        node,
      });
      return true;
    }
    const r = readPath(id);
    if (!r) return false;
    if ("error" in r) {
      toast.error(r.error);
      return true;
    }
    leavePath();
    useCanvasView.getState().select(id);
    setPath({ edit: r.edit, subpaths: r.edit.subpaths, picked: null, drag: null, pending: false });
    return true;
  };

  // Switching away from the pen finishes its path open; another tool or selection leaves point editing.
  useEffect(() => {
    if (tool !== "pen" && penRef.current) finishPen(false);
    if (tool !== "select" && pathRef.current) leavePath();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [tool]);
  useEffect(() => {
    const cur = pathRef.current;
    if (cur && selectedId !== cur.edit.id) leavePath();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [selectedId]);

  // After a render the path's box or geometry changed: read it again.
  const pathId = path?.edit.id ?? null;
  const liveNode = pathId ? env.ix?.node.get(pathId) : undefined;
  const liveBox = pathId ? env.boxOf(pathId) : undefined;
  const liveKey = liveNode && liveBox ? `${liveBox.x},${liveBox.y},${liveBox.width},${liveBox.height}|${String(liveNode.geometry)}` : "";
  useEffect(() => {
    const cur = pathRef.current;
    if (!cur || !liveKey || cur.pending || cur.drag) return;
    const again = readPath(cur.edit.id);
    if (!again || "error" in again) {
      leavePath();
      return;
    }
    setPath({ ...cur, edit: again.edit, subpaths: again.edit.subpaths });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [liveKey]);

  // Keys of the pen and of point editing, and Enter on a selected text or path node; taken before
  // the canvas's own keys.
  useEffect(() => {
    const down = (e: KeyboardEvent) => {
      const t = e.target;
      if (t instanceof HTMLElement && (t.tagName === "INPUT" || t.tagName === "TEXTAREA" || t.tagName === "SELECT" || t.isContentEditable)) return;
      const take = () => {
        e.preventDefault();
        e.stopPropagation();
      };
      const p = penRef.current;
      if (p) {
        if (e.key === "Enter" || e.key === "Escape") {
          take();
          finishPen(false);
        } else if (e.key === "Backspace" || e.key === "Delete") {
          take();
          const next = penBackspace(p.state);
          if (next) setPen({ ...p, state: next });
          else {
            setPen(null);
            useCanvasView.getState().setTool("select");
          }
        }
        return;
      }
      const ps = pathRef.current;
      if (ps) {
        if (e.key === "Enter" || e.key === "Escape") {
          take();
          leavePath();
        } else if (e.key === "Backspace" || e.key === "Delete") {
          take();
          const pk = ps.picked;
          if (!pk || pk.part !== "anchor" || ps.pending) return;
          void commitPath({ ...ps, picked: null }, deleteAnchor(ps.subpaths, pk.sub, pk.anchor));
        }
        return;
      }
      // Enter on a focused button presses the button; on a layer row it belongs to the tree.
      if (t instanceof HTMLButtonElement) return;
      if (t instanceof Element && t.closest('[role="tree"]')) return;
      // Shift+Enter selects the parent (a selection command), it never edits.
      if (e.key === "Enter" && !e.shiftKey && !e.metaKey && !e.ctrlKey && !e.altKey && useCanvasView.getState().tool === "select") {
        const list = selectionOf(useCanvasView.getState());
        const sel = list.length === 1 ? list[0] : null;
        const node = sel ? envRef.current.ix?.node.get(sel) : undefined;
        if (sel && (node?.type === "text" || node?.type === "path")) {
          take();
          startEditing(sel);
        }
      }
    };
    window.addEventListener("keydown", down, true);
    return () => window.removeEventListener("keydown", down, true);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const press = (e: React.PointerEvent, local: Point): boolean => {
    if (e.button !== 0) return false;
    const curTool = useCanvasView.getState().tool;
    const c = toCanvas(local);
    const ps = pathRef.current;
    if (ps && curTool === "select") {
      // Presses wait while a change of the path is on its way.
      if (ps.pending) return true;
      const pick = pickPoint(ps.subpaths, c, zoom());
      if (pick) {
        setPath({ ...ps, picked: pick, drag: { pick, start: c, base: ps.subpaths, moved: false } });
        return true;
      }
      leavePath();
      return false;
    }
    if (curTool === "pen") {
      if (!canEdit()) {
        refuse();
        return true;
      }
      const cur = penRef.current;
      const parent = cur ? cur.state.parent : dropParent(envRef.current.ix, envRef.current.boxOf, c);
      const res = penPress(cur?.state ?? null, c, e.shiftKey, zoom(), parent);
      if (res.kind === "closed") {
        penRef.current = { ...cur!, state: res.state };
        finishPen(true);
        return true;
      }
      setPen({ state: res.state, pressing: local, hover: null });
      return true;
    }
    if (curTool === "frame" || curTool === "rectangle" || curTool === "ellipse" || curTool === "line" || curTool === "text") {
      if (!canEdit()) {
        refuse();
        return true;
      }
      setShapeG({ tool: curTool, pointerId: e.pointerId, start: c, startScreen: local, current: c, dragging: false, shift: e.shiftKey, alt: e.altKey });
      return true;
    }
    return false;
  };

  const move = (e: React.PointerEvent, local: Point): boolean => {
    const c = toCanvas(local);
    const g = shapeRef.current;
    if (g) {
      const dragging = g.dragging || Math.hypot(local.x - g.startScreen.x, local.y - g.startScreen.y) > dragThreshold;
      setShapeG({ ...g, current: c, dragging, shift: e.shiftKey, alt: e.altKey });
      return true;
    }
    const p = penRef.current;
    if (p) {
      if (p.pressing) setPen({ ...p, state: penDrag(p.state, c, zoom()) });
      else setPen({ ...p, hover: c });
      return true;
    }
    const ps = pathRef.current;
    if (ps?.drag) {
      const dx = c.x - ps.drag.start.x;
      const dy = c.y - ps.drag.start.y;
      setPath({ ...ps, subpaths: movePoint(ps.drag.base, ps.drag.pick, dx, dy), drag: { ...ps.drag, moved: ps.drag.moved || dx !== 0 || dy !== 0 } });
      return true;
    }
    return false;
  };

  const release = (e: React.PointerEvent, local: Point): boolean => {
    const g = shapeRef.current;
    if (g) {
      setShapeG(null);
      if (g.pointerId !== e.pointerId) return true;
      const c = toCanvas(local);
      const end = g.dragging ? c : null;
      const st = useCanvasView.getState();
      st.setTool("select");
      const parent = dropParent(envRef.current.ix, envRef.current.boxOf, g.start);
      if (g.tool === "text") {
        const r = end ? dragRect(g.start, end, e.shiftKey, e.altKey) : null;
        openText({
          target: { kind: "new", parent, at: r ? { x: r.x, y: r.y } : g.start, width: r ? r.width : null },
          inPlace: null,
          rect: r ? { ...r } : { x: g.start.x, y: g.start.y, width: 0, height: 0 },
          minHeight: r ? r.height : 0,
          node: { ...newTextStyle, fill: inkUnder(parent, ctx()) },
        });
        return true;
      }
      void send(shapeOps({ tool: g.tool, start: g.start, end, shift: e.shiftKey, alt: e.altKey }, parent, ctx()), true);
      return true;
    }
    const p = penRef.current;
    if (p) {
      if (p.pressing) setPen({ ...p, pressing: null });
      return true;
    }
    const ps = pathRef.current;
    if (ps?.drag) {
      if (ps.drag.moved) void commitPath(ps, ps.subpaths);
      else setPath({ ...ps, drag: null });
      return true;
    }
    return false;
  };

  // ---- drawing ----
  const vp = env.viewport;
  const toScreen = (p: Point) => canvasToScreen(vp, p);
  let overlay: ReactNode = null;
  if (shape?.dragging) {
    if (shape.tool === "line") {
      overlay = <DrawPreview line={{ from: toScreen(shape.start), to: toScreen(lineEnd(shape.start, shape.current, shape.shift)) }} />;
    } else {
      overlay = <DrawPreview rect={rectToScreen(vp, dragRect(shape.start, shape.current, shape.shift, shape.alt))} ellipse={shape.tool === "ellipse"} />;
    }
  } else if (pen) {
    const band = pen.hover && !pen.pressing ? rubberBand(pen.state, pen.hover, vp.zoom) : null;
    overlay = <PenOverlay subpath={{ closed: false, anchors: pen.state.anchors }} band={band} toScreen={toScreen} />;
  } else if (path) {
    overlay = <PathEditOverlay subpaths={path.subpaths} toScreen={toScreen} picked={path.picked} />;
  }
  let editor: ReactNode = null;
  if (text) {
    const vars = isObject(env.root?.variables) ? (env.root!.variables as Record<string, unknown>) : null;
    const styles = isObject(env.root?.textStyles) ? (env.root!.textStyles as Record<string, unknown>) : null;
    const typo = editorTypography(text.node, { variables: vars, textStyles: styles }, vp.zoom);
    const screen = rectToScreen(vp, text.rect);
    const s = text;
    editor = (
      <TextEditorOverlay key={s.target.kind === "existing" ? s.target.id : "new"} screen={screen} minHeight={s.minHeight * vp.zoom}
        typography={typo} initial={s.target.kind === "existing" ? s.target.content : ""} readOnly={!!s.committed}
        onDone={(t) => endText(s, t)} />
    );
  }

  return {
    press,
    move,
    release,
    startEditing,
    active: !!(shape || pen || path || (text && !text.committed)),
    overlay: (
      <>
        {overlay}
        {editor}
      </>
    ),
  };
}
