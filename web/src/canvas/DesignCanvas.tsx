// The centre of the editor: every top-level node of the page in its own rendered frame, under one
// viewport, with hit testing, selection, hover, marquee, labels and generation overlays.
import { useEffect, useMemo, useRef, useState, type CSSProperties, type ReactNode } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { toast } from "sonner";
import { cancelPending } from "../daemon/api";
import type { Pending, StateChild } from "../daemon/types";
import { useAction } from "../actions/registry";
import { useCanvasView } from "../stores/canvasView";
import { useEditor, usePause, usePrimary, useSelectedIds } from "../editor/context";
import { recentlyAdded, useChangeFeed } from "../stores/changeFeed";
import { useSketches } from "../stores/sketch";
import { FrameView, type FrameMode } from "./FrameView";
import { hitTest, type HitBox } from "./hitTest";
import { labelSize, labelText, nearView, placeLabels } from "./labels";
import { FrameLabel } from "./FrameLabel";
import { DragGhost } from "./DragGhost";
import { drawnGroupBox } from "./groupBox";
import { turnedOut, type Turn } from "./turn";
import { editedFrames, liveFrames, readable } from "./liveFrames";
import { defaultCanvasBackground, inkFor, paletteFor, palettes } from "./palette";
import { GenerationOverlay } from "./GenerationOverlay";
import { ActivityLayer } from "./activity/ActivityLayer";
import { isLocked } from "../editor/tree";
import { noRenders, RenderFeed, type Renders } from "./useRenders";
import { renderArrivals } from "./renderArrivals";
import { modifiersAfter, useModifiers } from "./modifiers";
import { drawingTools, useCanvasKeys } from "./useCanvasKeys";
import type { ClipboardKind } from "../editor/clipboard";
import { findElement } from "./activity/motion";
import { lookupNode } from "../document/lookup";
import type { DocNode } from "../document/expand";
import { SelectionChrome } from "./manipulate/SelectionChrome";
import { useManipulator } from "./manipulate/useManipulator";
import { DistanceLines, HandlesChrome } from "./manipulate/HandlesChrome";
import { distanceLines, distanceTarget } from "./manipulate/distances";
import { flowChildren } from "./manipulate/spacing";
import { useCanvasTools } from "./tools/useCanvasTools";
import { useSelectTool } from "./tools/useSelectTool";
import { useCommentTool } from "./tools/useCommentTool";
import { toolPointer, type ToolPointer } from "./tools/tool";
import { routeDown, routeMove, routeUp } from "./tools/route";
import { LinkLayer } from "../prototype/LinkLayer";
import { typingIn } from "../util/focus";
import "./manipulate/manipulate.css";
import {
  fitBox,
  fitPadding,
  rectToScreen,
  screenToCanvas,
  toRect,
  unionRects,
  wheelViewport,
  type Point,
  type Rect,
} from "../geometry/viewport";
import "./canvas.css";

export interface DesignCanvasProps {
  docId: string;
  nodes: StateChild[];
  pendings: Pending[];
  loaded: boolean;
  background?: string;
  onPointer?: (p: Point | null) => void;
  // The shown page's id ("document" for the implicit page of a document without pages): comments
  // placed on the canvas are anchored to it.
  pageId: string | null;
  // The whole document, for moving layers (components of instances may live on other pages) and
  // the text tools (its variables and text styles). The page, editing and the pause come from the
  // editor.
  documentRoot?: DocNode[];
  // Extra layers over the canvas (the comment pins), given what they need of the page.
  layers?: (layer: CanvasLayer) => ReactNode;
  // Prototype links are drawn (and dragged) over the frames.
  prototyping?: boolean;
}

// The canvas as a layer over it sees it: the view and the boxes of the rendered nodes.
export interface CanvasLayer {
  viewport: { x: number; y: number; zoom: number };
  boxOf(id: string): Rect | undefined;
}

interface Shown {
  node: StateChild;
  box: Rect;
  html: string;
  // A turned layer's turn, taken off its page's root (./turn).
  turn: Turn | null;
  // A frame a drag moves: its box before the drag, from which it is drawn shifted to `box`.
  from?: Rect;
}

// How long after the last wheel pan the view counts as still panning (ms).
const glideRest = 200;

export function DesignCanvas({ docId, nodes, pendings, loaded, background, onPointer, pageId, layers, documentRoot, prototyping }: DesignCanvasProps) {
  const qc = useQueryClient();
  const ref = useRef<HTMLDivElement>(null);
  const worldRef = useRef<HTMLDivElement>(null);
  const editor = useEditor();
  const view = useCanvasView();
  const { viewport, viewSize, fitted, hoveredId, tool } = view;
  const selection = useSelectedIds();
  const selectedId = usePrimary();
  const batches = useChangeFeed((s) => s.batches);
  const recent = useMemo(() => recentlyAdded(batches, docId), [batches, docId]);
  const sketches = useSketches((s) => s.sketches);

  const nodeIds = useMemo(() => nodes.map((n) => n.id), [nodes]);
  const [rendered, setRendered] = useState<Renders>(noRenders);
  const { views: renders, settled } = rendered;
  const tree = editor.tree.nodes;
  const ix = editor.tree.ix;
  const pauseText = usePause()?.text ?? null;
  const pendingNodes = useMemo(
    () => new Set(pendings.filter((p) => p.status === "pending" && p.nodeId).map((p) => p.nodeId!)),
    [pendings],
  );

  // The frames and boxes change only with the page and its renders, not on every pointer move.
  const page = useMemo(() => {
    const shown: Shown[] = [];
    const hitBoxes: HitBox[] = [];
    for (const node of nodes) {
      const r = renders.get(node.id);
      let box = r?.box ?? toRect(node.box);
      if (r && box && node.type === "group") {
        // A group is drawn (and hit) over everything inside it.
        box = drawnGroupBox(box, r.boxes);
        for (const b of r.boxes) hitBoxes.push(b.id === node.id ? { ...box, id: b.id } : b);
      } else if (r) for (const b of r.boxes) hitBoxes.push(b);
      if (box && r?.html) {
        const { html, transform } = turnedOut(r.html);
        const root = r.box ?? box;
        const turn = transform ? { transform, right: box.width - root.width, bottom: box.height - root.height } : null;
        shown.push({ node, box, html, turn });
      }
    }
    const boxMap = new Map<string, Rect>();
    for (const b of hitBoxes) boxMap.set(b.id, b);
    for (const s of shown) if (!boxMap.has(s.node.id)) boxMap.set(s.node.id, s.box);
    return { shown, hitBoxes, boxMap, union: unionRects(shown.map((s) => s.box)) };
  }, [nodes, renders]);
  const { hitBoxes, boxMap, union } = page;
  useEffect(() => editor.geometry.bump(), [editor, boxMap]);
  const boxOf = (id: string) => boxMap.get(id);
  // The editor around the canvas (and the tools below, which read boxes through it) sees this
  // render's boxes from here on, not the last render's.
  const boxesNow = useRef(boxOf);
  boxesNow.current = boxOf;

  const { ctl, preview } = useManipulator({
    ix,
    lookup: (id) => lookupNode(tree ?? [], id, documentRoot ?? tree ?? []),
    boxOf,
    frames: () => hitBoxes.filter((b) => !b.id.includes("/") && ix?.node.get(b.id)?.type === "frame").map((b) => ({ id: b.id, box: b })),
    zoom: viewport.zoom,
    // The render the frames were drawn with in this render, not the newest the cache holds: a held
    // preview lets go only once its frame has patched the new render in (or moved to its new box),
    // or the element would go back to its old place and glide from there before the render shows it
    // moved.
    rendered: (f) => {
      const r = renders.get(f);
      return r ? `${JSON.stringify(r.box)}\n${r.html}` : undefined;
    },
    element: (id) => findElement(docId, id)?.element ?? null,
  });
  // Moving layers show where they go: top-level frames are drawn at the moved box.
  const moving = preview?.moving ?? null;
  const resized = preview?.resized ?? null;
  // A layer inside a moving one moves with it (outlines, prototype links).
  const movesWith = (id: string): boolean => {
    if (!moving) return false;
    for (let at: string | null | undefined = id; at; at = ix?.parent.get(at)) if (moving.ids.includes(at)) return true;
    return false;
  };
  const liveBoxOf = (id: string): Rect | undefined => {
    if (resized?.id === id) return resized.box;
    const b = boxOf(id);
    return b && moving && movesWith(id) ? { ...b, x: b.x + moving.dx, y: b.y + moving.dy } : b;
  };
  const shown = moving || resized
    ? page.shown.map((s) => {
      if (resized?.id === s.node.id) return { ...s, box: resized.box };
      if (moving?.ids.includes(s.node.id)) return { ...s, box: { ...s.box, x: s.box.x + moving.dx, y: s.box.y + moving.dy }, from: s.box };
      return s;
    })
    : page.shown;
  // A single nested layer moved beyond its top-level frame is drawn as a copy over the canvas: the
  // frame holding it would cut it off.
  let ghost: ReactNode = null;
  const ghostId = moving && preview && !preview.topLevel && moving.ids.length === 1 && !moving.ids[0].includes("/") ? moving.ids[0] : null;
  if (ghostId && ix) {
    let top = ghostId;
    for (let p = ix.parent.get(top); p; p = ix.parent.get(top)) top = p;
    const b = liveBoxOf(ghostId);
    const f = boxOf(top);
    const inside = !!b && !!f && b.x >= f.x && b.y >= f.y && b.x + b.width <= f.x + f.width && b.y + b.height <= f.y + f.height;
    if (b && !inside) ghost = <DragGhost key={ghostId} docId={docId} id={ghostId} box={b} />;
  }
  const selectionKey = selection.join(" ");
  useEffect(() => ctl.flush(), [ctl, selectionKey]);
  // Drawing tools, the pen, text editing in place and point editing take presses first.
  const tools = useCanvasTools({
    ix, page: tree ?? [], root: (documentRoot?.[0] as Record<string, unknown> | undefined) ?? null, viewport, editInPlace: (id) => ctl.editInPlace(id),
    pageInk: inkFor(background ?? defaultCanvasBackground),
  });

  const [gliding, setGliding] = useState(false);

  // The view size follows the element.
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    const measure = () => {
      const r = el.getBoundingClientRect();
      const cur = useCanvasView.getState().viewSize;
      if (!cur || cur.width !== r.width || cur.height !== r.height) {
        useCanvasView.getState().setViewSize({ width: r.width, height: r.height });
      }
    };
    measure();
    const ro = new ResizeObserver(measure);
    ro.observe(el);
    return () => ro.disconnect();
  }, []);

  // First fit: once the frames (all first answers in) and the view size are known, unless the
  // user moved the view.
  const unionKey = union ? `${union.x},${union.y},${union.width},${union.height}` : "";
  useEffect(() => {
    if (fitted || !viewSize || !union || !settled) return;
    const st = useCanvasView.getState();
    st.setViewport(fitBox(union, viewSize, fitPadding));
    st.markFitted(true);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- union is a new box on each render; its text is the key
  }, [fitted, viewSize, unionKey, settled]);

  // The will-change hint stays while the view moves and is cleared 150 ms after.
  useEffect(() => {
    const world = worldRef.current;
    if (!world) return;
    world.style.willChange = "transform";
    const t = setTimeout(() => (world.style.willChange = ""), 150);
    return () => clearTimeout(t);
  }, [viewport]);

  const local = (e: { clientX: number; clientY: number }): Point => {
    const r = ref.current!.getBoundingClientRect();
    return { x: e.clientX - r.left, y: e.clientY - r.top };
  };

  // React's wheel listeners are passive; Control+wheel must be cancelled before the browser zooms.
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    let glideEnd: ReturnType<typeof setTimeout> | null = null;
    const onWheel = (e: WheelEvent) => {
      e.preventDefault();
      const st = useCanvasView.getState();
      st.setViewport(wheelViewport(st.viewport, e, local(e)));
      st.markFitted(true);
      // A wheel pan glides the world as one picture until the wheel rests; a zoom ends the glide
      // at once, so that the world is drawn afresh at its new scale.
      if (glideEnd !== null) clearTimeout(glideEnd);
      const zooms = e.ctrlKey || e.metaKey;
      setGliding(!zooms);
      glideEnd = zooms ? null : setTimeout(() => setGliding(false), glideRest);
    };
    el.addEventListener("wheel", onWheel, { passive: false });
    return () => {
      el.removeEventListener("wheel", onWheel);
      if (glideEnd !== null) clearTimeout(glideEnd);
    };
  }, []);

  // The editor around the canvas reads the page's geometry from here (imports, menus, rulers):
  // always this render's boxes.
  useEffect(() => editor.geometry.attach({ element: ref.current, boxOf: (id) => boxesNow.current(id) }), [editor]);

  // The window's copy, cut and paste go to the layer clipboard first, outside text fields.
  useEffect(() => {
    const offer = (kind: ClipboardKind) => (e: ClipboardEvent) => {
      if (typingIn(document.activeElement)) return;
      if (editor.clipboard.handle(kind, e)) e.preventDefault();
    };
    const handlers = (["copy", "cut", "paste"] as const).map((k) => [k, offer(k)] as const);
    for (const [k, h] of handlers) window.addEventListener(k, h);
    return () => {
      for (const [k, h] of handlers) window.removeEventListener(k, h);
    };
  }, [editor]);

  const hitAt = (p: Point): string | null => (ix ? hitTest(hitBoxes, screenToCanvas(viewport, p), ix) : null);
  const isTopLevel = (id: string) => nodeIds.includes(id);

  const { select, marquee, panning } = useSelectTool({ ix, viewport, ctl, pauseText, hitAt, boxOf, isTopLevel, startEditing: (id) => tools.startEditing(id) });
  const { comment, commenting } = useCommentTool({ pageId, viewport, hitAt, boxOf });

  const fitAll = () => {
    if (union) useCanvasView.getState().fitTo(union);
  };
  // Keys of the canvas, outside text fields: the select tool's first.
  const space = useCanvasKeys(editor, { toolKey: (k) => select.keyDown(k), fit: fitAll });

  // Pointer events go to the drawing tools, the pen, point editing and text first, then to the
  // select tool (which pans for the hand tool, Space and the middle button). Before all of them,
  // and before anything inside the canvas, the comment tool sees each press, release, click and
  // double-click: one it takes goes no further.
  const pointer = (e: React.PointerEvent<HTMLDivElement>): ToolPointer => toolPointer(e, local(e), viewport);

  const onPointerDownCapture = (e: React.PointerEvent<HTMLDivElement>) => {
    if (!comment.pointerDown(pointer(e))) return;
    e.stopPropagation();
    e.preventDefault();
  };

  const onPointerUpCapture = (e: React.PointerEvent<HTMLDivElement>) => {
    if (comment.pointerUp(pointer(e))) e.stopPropagation();
  };

  const onClickCapture = (e: React.MouseEvent<HTMLDivElement>) => {
    if (comment.click(e)) e.stopPropagation();
  };

  const onPointerDown = (e: React.PointerEvent<HTMLDivElement>) => {
    useModifiers.getState().set(modifiersAfter(e));
    if (e.button !== 0 && e.button !== 1) return;
    const st = useCanvasView.getState();
    st.markFitted(true);
    ref.current!.setPointerCapture?.(e.pointerId);
    routeDown(pointer(e), tools, select, { tool, space });
  };

  const onPointerMove = (e: React.PointerEvent<HTMLDivElement>) => {
    const ev = pointer(e);
    onPointer?.({ x: ev.canvas.x, y: ev.canvas.y });
    comment.pointerMove(ev);
    routeMove(ev, tools, select, { tool, space });
  };

  const onPointerUp = (e: React.PointerEvent<HTMLDivElement>) => {
    routeUp(pointer(e), tools, select);
  };

  const onDoubleClick = (e: React.MouseEvent<HTMLDivElement>) => {
    if (tool === "select") select.doubleClick(local(e));
  };

  const onPointerLeave = () => {
    comment.leave();
    useCanvasView.getState().hover(null);
    onPointer?.(null);
  };

  useAction("zoom_selection", () => {
    const b = selectedId ? boxOf(selectedId) : undefined;
    if (b) useCanvasView.getState().fitTo(b);
  });

  const cursor = panning ? "grabbing" : tool === "hand" || space ? "grab" : tool === "text" ? "text" : drawingTools.has(tool) ? "crosshair" : "default";
  const palette = palettes[paletteFor(background ?? defaultCanvasBackground)];

  // The frames' elements are made once per frame, render and mode: while a gesture moves one
  // frame, React passes over the others without rendering them.
  const arrivals = useMemo(() => renderArrivals(qc), [qc]);
  const madeFrames = useRef(new Map<string, { s: Shown; mode: FrameMode; recent: typeof recent; docId: string; el: ReactNode }>());
  const frameElement = (s: Shown, mode: FrameMode) => {
    const made = madeFrames.current.get(s.node.id);
    if (made && made.s === s && made.mode === mode && made.recent === recent && made.docId === docId) return made.el;
    // A frame being dragged stays laid out where it was and is drawn shifted.
    const el = (
      <FrameView key={s.node.id} mode={mode} docId={docId} nodeId={s.node.id} name={s.node.name || s.node.type}
        box={s.from ?? s.box} shift={s.from ? { dx: s.box.x - s.from.x, dy: s.box.y - s.from.y } : null} html={s.html}
        turn={s.turn} recentlyAdded={recent} arrivals={arrivals} />
    );
    madeFrames.current.set(s.node.id, { s, mode, recent, docId, el });
    return el;
  };
  const liveBefore = useRef<ReadonlySet<string>>(new Set());
  const documentsBefore = useRef<ReadonlySet<string>>(new Set());

  // Frames far outside the view are not shown at all, frames too small to read are still images
  // unless they are being edited, and labels are placed only for frames in or near the view: the
  // others' would not be seen.
  const screens = shown.map((s) => ({ id: s.node.id, screen: rectToScreen(viewport, s.box) }));
  const live = liveFrames(screens, viewSize, liveBefore.current);
  liveBefore.current = live;
  const edited = editedFrames(moving ? [...selection, ...moving.ids] : selection, ix?.parent ?? new Map());
  const documents = new Set<string>();
  const frameScreens: { s: Shown; screen: Rect }[] = [];
  shown.forEach((s, i) => {
    if (nearView(screens[i].screen, viewSize)) frameScreens.push({ s, screen: screens[i].screen });
  });
  const liveElements: ReactNode[] = [];
  shown.forEach((s, i) => {
    const id = s.node.id;
    if (!live.has(id)) return;
    // Until the first fit the zoom is not the one the frames will be seen at.
    const doc = edited.has(id) || (fitted && readable(screens[i].screen, viewport.zoom, documentsBefore.current.has(id)));
    if (doc) documents.add(id);
    liveElements.push(frameElement(s, doc ? "live" : "still"));
  });
  documentsBefore.current = documents;
  if (madeFrames.current.size > 2 * shown.length + 64) {
    const keep = new Set(shown.map((s) => s.node.id));
    for (const id of madeFrames.current.keys()) if (!keep.has(id)) madeFrames.current.delete(id);
  }
  const labels = placeLabels(
    frameScreens.map(({ s, screen }) => ({
      id: s.node.id,
      screen,
      selected: selection.includes(s.node.id),
      hovered: hoveredId === s.node.id,
      pending: pendingNodes.has(s.node.id),
    })),
  );

  const rotationOf = (id: string): number => {
    if (preview?.id === id && typeof preview.angle === "number") return preview.angle;
    const r = ix?.node.get(id)?.rotation;
    return typeof r === "number" ? r : 0;
  };
  const outline = (id: string, kind: "selection-outline" | "hover-outline") => {
    const b = liveBoxOf(id);
    if (!b) return null;
    const r = rectToScreen(viewport, b);
    // A rotated layer's outline turns with it about its centre, as the layer does.
    const angle = rotationOf(id);
    return (
      <div key={kind + id} className={`canvas-outline ${kind}`} data-testid={kind} data-node-id={id}
        style={{ left: r.x, top: r.y, width: r.width, height: r.height, transform: angle ? `rotate(${angle}deg)` : undefined }} />
    );
  };

  // The single selection's handles, and its distances while Alt is held and nothing is dragged.
  const measure = useModifiers((m) => m.measure);
  const single = selection.length === 1 ? selection[0] : null;
  const singleBox = single ? liveBoxOf(single) : undefined;
  let handles: ReactNode = null;
  let distances: ReturnType<typeof distanceLines> | null = null;
  if (single && singleBox && ix) {
    const node = single.includes("/") ? null : (ix.node.get(single) ?? null);
    const flowBoxes = node && singleBox
      ? flowChildren(node).map((c) => boxOf(c.id)).filter((b): b is Rect => !!b).map((b) => ({ ...b, x: b.x - singleBox.x, y: b.y - singleBox.y }))
      : [];
    const turning = preview?.id === single && typeof preview.angle === "number" ? preview.angle : null;
    const own = ix.node.get(single)?.rotation;
    handles = (
      <HandlesChrome viewport={viewport} id={single} box={singleBox} node={node} preview={preview} flowBoxes={flowBoxes}
        rotation={turning ?? (typeof own === "number" ? own : 0)}
        editable={ctl.canEdit() && !pendingNodes.has(single) && !isLocked(ix, single)} />
    );
    if (measure && !preview) {
      const parent = ix.node.has(single) ? (ix.parent.get(single) ?? null) : single.slice(0, single.lastIndexOf("/")) || null;
      const other = distanceTarget(hoveredId, selection, parent);
      const otherBox = other ? boxOf(other) : undefined;
      if (otherBox) distances = distanceLines(singleBox, otherBox);
    }
  }

  const covered = new Set(pendings.filter((p) => p.status === "pending").map((p) => p.nodeId));
  const empty = loaded && nodes.length === 0;

  return (
    <div
      ref={ref}
      className="design-canvas"
      data-testid="canvas"
      // Comment mode's mark; the stylesheet turns it into a crosshair.
      data-commenting={commenting ? "" : undefined}
      style={{ background: background ?? defaultCanvasBackground, cursor, ...(palette as CSSProperties) }}
      onPointerDownCapture={onPointerDownCapture}
      onPointerUpCapture={onPointerUpCapture}
      onClickCapture={onClickCapture}
      onDoubleClickCapture={onClickCapture}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerUp}
      onPointerCancel={onPointerUp}
      onPointerLeave={onPointerLeave}
      onDoubleClick={onDoubleClick}
    >
      <RenderFeed docId={docId} nodeIds={nodeIds} onChange={setRendered} />
      <div
        ref={worldRef}
        className="canvas-world"
        data-testid="canvas-world"
        data-viewport={`${viewport.x} ${viewport.y} ${viewport.zoom}`}
        style={{
          transform: `translate(${viewport.x}px, ${viewport.y}px) scale(${viewport.zoom})`,
          // While the view pans or layers are dragged, the world is a layer of its own: a pan
          // moves it as one already drawn picture, and a drag draws again only what moved, rather
          // than every one of the thousands of frames it can hold on every frame. Only at a fixed
          // zoom: a layer kept this way is not drawn again at a new zoom, and would blur.
          willChange: panning || gliding || moving || resized ? "transform" : undefined,
        }}
      >
        {liveElements}
        {ghost}
      </div>
      <div className="canvas-overlay">
        {hoveredId && !selection.includes(hoveredId) ? outline(hoveredId, "hover-outline") : null}
        {selection.map((id) => outline(id, "selection-outline"))}
        {handles}
        {distances ? <DistanceLines viewport={viewport} lines={distances} /> : null}
        <SelectionChrome viewport={viewport} selection={selection} boxOf={liveBoxOf} preview={preview} measuring={distances !== null}
          rotationOf={rotationOf} />
        {frameScreens.map(({ s, screen }) => {
          const r = labels.get(s.node.id);
          if (!r) return null;
          const active = selection.includes(s.node.id) || hoveredId === s.node.id;
          return (
            <FrameLabel key={"label" + s.node.id} id={s.node.id} x={r.x} y={r.y} width={r.width} height={r.height}
              text={labelText(s.node.name, s.node.type, s.node.placeholder === true)} dims={labelSize(screen.width, s.box)}
              color={s.node.placeholder ? "var(--canvas-glow-text)" : active ? "var(--canvas-select-text)" : "var(--canvas-label)"} />
          );
        })}
        {pendings.filter((p) => p.status === "pending" && p.nodeId).map((p) => {
          const b = boxOf(p.nodeId!) ?? toRect(nodes.find((n) => n.id === p.nodeId)?.box);
          if (!b) return null;
          const node = nodes.find((n) => n.id === p.nodeId);
          return (
            <GenerationOverlay key={p.id} screen={rectToScreen(viewport, b)} sketch={sketches[p.id]}
              label={node?.name ? `Generating: ${node.name}` : "Generating…"}
              onStop={() => {
                cancelPending(docId, p.id)
                  .catch((err: Error) => toast.error(err.message))
                  .finally(() => void qc.invalidateQueries({ queryKey: ["documents", "detail", docId, "state"] }));
              }} />
          );
        })}
        {shown.filter((s) => s.node.placeholder && !covered.has(s.node.id)).map((s) => (
          <GenerationOverlay key={"ph" + s.node.id} screen={rectToScreen(viewport, s.box)}
            label={`${s.node.name || s.node.type} in progress`} />
        ))}
        {prototyping && tree ? (
          <LinkLayer docId={docId} element={ref} viewport={viewport} tree={tree} ix={ix} documentRoot={documentRoot} selection={selection}
            hovered={hoveredId} boxOf={liveBoxOf} moving={moving} movesWith={movesWith} edit={!pauseText ? editor.edit : undefined} />
        ) : null}
        {marquee ? <div className="canvas-marquee" data-testid="marquee"
          style={{ left: marquee.x, top: marquee.y, width: marquee.width, height: marquee.height }} /> : null}
        <ActivityLayer docId={docId} viewport={viewport} boxOf={boxOf} />
        {tools.overlay}
        {comment.overlay()}
        {layers?.({ viewport, boxOf })}
      </div>
      {empty ? (
        <div className="canvas-empty">
          <h2>Your blank canvas</h2>
          <p>Describe a screen to the agent, or connect Claude Code through Vantle's MCP.</p>
        </div>
      ) : null}
    </div>
  );
}
