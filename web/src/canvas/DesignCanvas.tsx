// The centre of the editor: every top-level node of the page in its own rendered frame, under one
// viewport, with hit testing, selection, hover, marquee, labels and generation overlays.
import { useEffect, useMemo, useRef, useState, type CSSProperties, type ReactNode, type RefObject } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { toast } from "sonner";
import { cancelPending } from "../daemon/api";
import type { Pending, StateChild } from "../daemon/types";
import { useAction } from "../actions/registry";
import { selectionOf, useCanvasView } from "../stores/canvasView";
import { recentlyAdded, useChangeFeed } from "../stores/changeFeed";
import { useSketches } from "../stores/sketch";
import { FrameView, type FrameMode } from "./FrameView";
import { deeperSelection, hitTest, marqueeSelection, selectionDepth, type HitBox } from "./hitTest";
import { labelSize, labelText, nearView, placeLabels } from "./labels";
import { FrameLabel, labelFrameOf } from "./FrameLabel";
import { drawnGroupBox } from "./groupBox";
import { editedFrames, liveFrames, readable } from "./liveFrames";
import { defaultCanvasBackground, inkFor, paletteFor, palettes } from "./palette";
import { GenerationOverlay } from "./GenerationOverlay";
import { ActivityLayer } from "./activity/ActivityLayer";
import { indexTree, isLocked, type TreeNode } from "./tree";
import { noRenders, RenderFeed, type Renders } from "./useRenders";
import { canvasGeometry, useGeometryVersion } from "./geometry";
import { modifiersAfter, useModifiers } from "./modifiers";
import { offerClipboardEvent, type ClipboardKind } from "./clipboard";
import type { EditOp, EditResult, Rendered } from "../daemon/types";
import { keys } from "../daemon/cache";
import { isMac } from "../actions/environment";
import { findElement } from "./activity/motion";
import { lookupNode } from "../document/lookup";
import type { DocNode } from "../document/expand";
import type { Gesture } from "./manipulate/controller";
import { freeHeld } from "./manipulate/modifiers";
import { SelectionChrome } from "./manipulate/SelectionChrome";
import { useManipulator } from "./manipulate/useManipulator";
import { DistanceLines, HandlesChrome } from "./manipulate/HandlesChrome";
import { beginGrip, endGrip, gripOf, moveGrip, type Grip, type GripGesture } from "./manipulate/grips";
import { distanceLines, distanceTarget } from "./manipulate/distances";
import { flowChildren } from "./manipulate/spacing";
import { useCanvasTools } from "./tools/useCanvasTools";
import { LinkLayer } from "../prototype/LinkLayer";
import { focusKeeps, onKey as onEditingKey, type CommandEnv } from "../editing/commands";
import "./manipulate/manipulate.css";
import {
  fitBox,
  fitPadding,
  rectFromPoints,
  rectToScreen,
  screenToCanvas,
  toRect,
  unionRects,
  wheelViewport,
  type Point,
  type Rect,
} from "./viewport";
import "./canvas.css";

export interface DesignCanvasProps {
  docId: string;
  nodes: StateChild[];
  pendings: Pending[];
  loaded: boolean;
  tree: TreeNode[] | null;
  background?: string;
  onPointer?: (p: Point | null) => void;
  // Moving layers: the edit function, the pause text while agents work, and the whole document
  // (components of instances may live on other pages).
  editDocument?: (ops: EditOp[]) => Promise<EditResult | undefined>;
  pauseText?: string | null;
  documentRoot?: DocNode[];
  // Extra layers over the canvas (the comment pins), given what they need of the page.
  layers?: (layer: CanvasLayer) => ReactNode;
  // Prototype links are drawn (and dragged) over the frames.
  prototyping?: boolean;
}

// The canvas as a layer over it sees it: the element, the view, the deepest node under a point of
// the element and the boxes of the rendered nodes.
export interface CanvasLayer {
  element: RefObject<HTMLDivElement | null>;
  viewport: { x: number; y: number; zoom: number };
  hitAt(p: Point): string | null;
  boxOf(id: string): Rect | undefined;
}

interface Shown {
  node: StateChild;
  box: Rect;
  html: string;
  // A frame a drag moves: its box before the drag, from which it is drawn shifted to `box`.
  from?: Rect;
}

interface Press {
  pointerId: number;
  start: Point;
  target: string | null;
  scope: string | null | undefined; // undefined: no marquee scope; null: the page
  shift: boolean;
  selectedAtPress: boolean;
  held: string[];
  mode: "press" | "marquee" | "pan" | "move" | "grip";
  gesture?: Gesture | null;
  grip?: Grip | null; // pressed on a handle of the selection
  gripGesture?: GripGesture | null;
  viewportAtPress: { x: number; y: number; zoom: number };
}

const dragThreshold = 3;
// How long after the last wheel pan the view counts as still panning (ms).
const glideRest = 200;
const drawingTools = new Set(["frame", "rectangle", "ellipse", "line", "pen", "text"]);

const isMod = (e: { metaKey: boolean; ctrlKey: boolean }) => e.metaKey || e.ctrlKey;

export function typingIn(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  const tag = target.tagName;
  return tag === "INPUT" || tag === "TEXTAREA" || tag === "SELECT" || target.isContentEditable;
}

export function DesignCanvas({ docId, nodes, pendings, loaded, tree, background, onPointer, layers, editDocument, pauseText, documentRoot, prototyping }: DesignCanvasProps) {
  const qc = useQueryClient();
  const ref = useRef<HTMLDivElement>(null);
  const worldRef = useRef<HTMLDivElement>(null);
  const view = useCanvasView();
  const { viewport, viewSize, fitted, selectedId, hoveredId, tool } = view;
  const selection = selectionOf(view);
  const batches = useChangeFeed((s) => s.batches);
  const recent = useMemo(() => recentlyAdded(batches, docId), [batches, docId]);
  const sketches = useSketches((s) => s.sketches);

  const nodeIds = useMemo(() => nodes.map((n) => n.id), [nodes]);
  const [rendered, setRendered] = useState<Renders>(noRenders);
  const { views: renders, settled } = rendered;
  const ix = useMemo(() => (tree ? indexTree(tree) : null), [tree]);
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
      if (box && r?.html) shown.push({ node, box, html: r.html });
    }
    const boxMap = new Map<string, Rect>();
    for (const b of hitBoxes) boxMap.set(b.id, b);
    for (const s of shown) if (!boxMap.has(s.node.id)) boxMap.set(s.node.id, s.box);
    return { shown, hitBoxes, boxMap, union: unionRects(shown.map((s) => s.box)) };
  }, [nodes, renders]);
  const { hitBoxes, boxMap, union } = page;
  useEffect(() => useGeometryVersion.getState().bump(), [boxMap]);
  const boxOf = (id: string) => boxMap.get(id);

  const { ctl, preview } = useManipulator({
    docId,
    ix,
    lookup: (id) => lookupNode((tree ?? []) as DocNode[], id, documentRoot ?? ((tree ?? []) as DocNode[])),
    boxOf,
    frames: () => hitBoxes.filter((b) => !b.id.includes("/") && ix?.node.get(b.id)?.type === "frame").map((b) => ({ id: b.id, box: b })),
    edit: editDocument ?? null,
    paused: !!pauseText,
    zoom: viewport.zoom,
    renderedHtml: (f) => qc.getQueryState<Rendered>(keys.render(docId, f))?.data?.html,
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
  const selectionKey = selection.join(" ");
  useEffect(() => ctl.flush(), [ctl, selectionKey]);
  // Drawing tools, the pen, text editing in place and point editing take presses first.
  const tools = useCanvasTools({
    docId, ix, page: tree ?? [], root: (documentRoot?.[0] as Record<string, unknown> | undefined) ?? null, boxOf, viewport,
    edit: editDocument ?? null, pauseText: pauseText ?? null, editInPlace: (id) => ctl.editInPlace(id),
    pageInk: inkFor(background ?? defaultCanvasBackground),
  });

  const [space, setSpace] = useState(false);
  const [panning, setPanning] = useState(false);
  const [gliding, setGliding] = useState(false);
  const [marquee, setMarquee] = useState<Rect | null>(null);
  const press = useRef<Press | null>(null);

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
    // eslint-disable-next-line react-hooks/exhaustive-deps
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

  // The editor around the canvas reads the page's geometry from here (imports, menus, rulers).
  canvasGeometry.current = { element: ref.current, ix, boxOf };
  useEffect(() => {
    const mine = canvasGeometry.current;
    if (mine) mine.element = ref.current;
    return () => {
      if (canvasGeometry.current === mine) canvasGeometry.current = null;
    };
  });

  // The window's copy, cut and paste go to the layer clipboard first, outside text fields.
  useEffect(() => {
    const offer = (kind: ClipboardKind) => (e: ClipboardEvent) => {
      if (typingIn(document.activeElement)) return;
      if (offerClipboardEvent(kind, e)) e.preventDefault();
    };
    const handlers = (["copy", "cut", "paste"] as const).map((k) => [k, offer(k)] as const);
    for (const [k, h] of handlers) window.addEventListener(k, h);
    return () => {
      for (const [k, h] of handlers) window.removeEventListener(k, h);
    };
  }, []);

  const hitAt = (p: Point): string | null => (ix ? hitTest(hitBoxes, screenToCanvas(viewport, p), ix) : null);
  const isTopLevel = (id: string) => nodeIds.includes(id);

  const onPointerDown = (e: React.PointerEvent<HTMLDivElement>) => {
    useModifiers.getState().set(modifiersAfter(e));
    if (e.button !== 0 && e.button !== 1) return;
    const st = useCanvasView.getState();
    st.markFitted(true);
    const p = local(e);
    ref.current!.setPointerCapture?.(e.pointerId);
    if (e.button === 0 && !space && tools.press(e, p)) return;
    const base = { pointerId: e.pointerId, start: p, shift: e.shiftKey, held: selectionOf(st), viewportAtPress: st.viewport };
    if (e.button === 1 || tool === "hand" || space || tool !== "select") {
      press.current = { ...base, target: null, scope: undefined, selectedAtPress: false, mode: "pan" };
      setPanning(true);
      return;
    }
    // A handle of the selection: resize, turn, round or space it once the pointer moves.
    const grip = st.selectedId ? gripOf(e.target) : null;
    if (grip) {
      if (pauseText) toast(pauseText);
      press.current = { ...base, target: st.selectedId, scope: undefined, selectedAtPress: true, mode: "press", grip };
      return;
    }
    // A press on a frame's label targets that frame: a click selects it, a drag moves it.
    const labelled = labelFrameOf(e.target);
    const hit = labelled ?? hitAt(p);
    const target = labelled ?? (hit ? selectionDepth(ix, hit, st.selectedId, isMod(e)) : null);
    const selected = target !== null && selectionOf(st).includes(target);
    let scope: string | null | undefined;
    if (labelled) scope = undefined;
    else if (hit === null) scope = null;
    else if (target !== null && isTopLevel(target) && !selected && (ix?.node.get(target)?.children?.length ?? 0) > 0) scope = target;
    if (target !== null && !selected && scope === undefined) {
      if (e.shiftKey) st.toggleSelect(target);
      else st.select(target);
    }
    press.current = { ...base, target, scope, selectedAtPress: selected, mode: "press" };
  };

  const onPointerMove = (e: React.PointerEvent<HTMLDivElement>) => {
    const p = local(e);
    const c = screenToCanvas(viewport, p);
    onPointer?.({ x: c.x, y: c.y });
    const pr = press.current;
    if (!pr && tools.move(e, p)) return;
    if (!pr) {
      if (tool === "select" && !space) {
        const hit = hitAt(p);
        useCanvasView.getState().hover(hit ? selectionDepth(ix, hit, selectedId, isMod(e)) : null);
      }
      return;
    }
    const dx = p.x - pr.start.x;
    const dy = p.y - pr.start.y;
    if (pr.mode === "press" && Math.hypot(dx, dy) > dragThreshold) {
      // Without a marquee scope a drag moves the target, or pans when no move can start.
      if (pr.scope !== undefined) pr.mode = "marquee";
      else if (pr.grip) {
        // A handle whose gesture cannot start does nothing.
        pr.gripGesture = pr.target !== null ? beginGrip(ctl, pr.grip, pr.target, screenToCanvas(viewport, pr.start), selectionOf(useCanvasView.getState())) : null;
        pr.mode = "grip";
      } else {
        pr.gesture = pr.target !== null ? ctl.begin(pr.target, null, selectionOf(useCanvasView.getState())) : null;
        pr.mode = pr.gesture ? "move" : "pan";
      }
      if (pr.mode === "pan") setPanning(true);
    }
    if (pr.mode === "move" && pr.gesture) {
      ctl.update(pr.gesture, dx / viewport.zoom, dy / viewport.zoom, {
        shift: e.shiftKey, alt: e.altKey, snap: true, pointer: c, free: freeHeld(e, isMac()), keep: useModifiers.getState().keep,
      });
    }
    if (pr.mode === "grip" && pr.gripGesture) {
      moveGrip(ctl, pr.gripGesture, dx / viewport.zoom, dy / viewport.zoom, {
        shift: e.shiftKey, alt: e.altKey, snap: true, pointer: c, free: freeHeld(e, isMac()), keep: useModifiers.getState().keep,
      });
    }
    if (pr.mode === "pan") {
      useCanvasView.getState().setViewport({ ...pr.viewportAtPress, x: pr.viewportAtPress.x + dx, y: pr.viewportAtPress.y + dy });
    } else if (pr.mode === "marquee" && ix) {
      const screenRect = rectFromPoints(pr.start, p);
      setMarquee(screenRect);
      const rect = rectFromPoints(screenToCanvas(viewport, pr.start), c);
      useCanvasView.getState().selectMany(marqueeSelection(ix, pr.scope ?? null, rect, boxOf, pr.held, pr.shift));
    }
  };

  const onPointerUp = (e: React.PointerEvent<HTMLDivElement>) => {
    if (!press.current && tools.release(e, local(e))) return;
    const pr = press.current;
    press.current = null;
    setPanning(false);
    setMarquee(null);
    if (pr?.mode === "move" && pr.gesture) {
      if (e.type === "pointercancel") ctl.cancel(pr.gesture);
      else void ctl.finish(pr.gesture);
    }
    if (pr?.mode === "grip" && pr.gripGesture) void endGrip(ctl, pr.gripGesture, e.type === "pointercancel");
    if (!pr || pr.pointerId !== e.pointerId || pr.mode !== "press") return;
    const st = useCanvasView.getState();
    if (pr.shift) {
      if (pr.target !== null && (pr.scope !== undefined || pr.selectedAtPress)) st.toggleSelect(pr.target);
    } else {
      st.select(pr.target);
    }
  };

  const onDoubleClick = (e: React.MouseEvent<HTMLDivElement>) => {
    if (tool !== "select") return;
    const hit = hitAt(local(e));
    if (!hit) return;
    const deeper = deeperSelection(ix, hit, useCanvasView.getState().selectedId);
    // A double-click on a text edits its text, on a path its points.
    if (deeper && tools.startEditing(deeper)) return;
    useCanvasView.getState().select(deeper);
  };

  const onPointerLeave = () => {
    useCanvasView.getState().hover(null);
    onPointer?.(null);
  };

  const fitAll = () => {
    if (union) useCanvasView.getState().fitTo(union);
  };
  useAction("zoom_selection", () => {
    const b = selectedId ? boxOf(selectedId) : undefined;
    if (b) useCanvasView.getState().fitTo(b);
  });

  // Keys of the canvas, outside text fields.
  const fitRef = useRef(fitAll);
  fitRef.current = fitAll;
  // The selection commands read the page as it is at the key press.
  const editingRef = useRef<Omit<CommandEnv, "selection" | "select"> | null>(null);
  editingRef.current = !tree ? null : { page: tree as DocNode[], boxOf, edit: editDocument ?? null, pauseText: pauseText ?? null, toast: (t) => void toast(t) };
  useEffect(() => {
    const down = (e: KeyboardEvent) => {
      useModifiers.getState().set(modifiersAfter(e));
      if (typingIn(e.target)) return;
      const st = useCanvasView.getState();
      // Arrows stay with a focused button, link, tab, slider or radio group, and with menus and dialogs.
      if (!focusKeeps(e.target, e.key) && ctl.onKey({ key: e.key, shiftKey: e.shiftKey, mod: isMod(e) }, selectionOf(st))) {
        e.preventDefault();
        return;
      }
      if (editingRef.current && onEditingKey(e, { ...editingRef.current, selection: selectionOf(st), select: (ids) => st.selectMany(ids) })) {
        e.preventDefault();
        return;
      }
      if (e.key === " ") {
        if (e.target instanceof HTMLButtonElement) return;
        setSpace(true);
        useModifiers.getState().set({ keep: true });
        e.preventDefault();
      } else if (e.key === "Escape") {
        if (drawingTools.has(st.tool)) st.setTool("select");
        else st.select(null);
      } else if (e.key === "!" || (e.shiftKey && e.code === "Digit1" && !isMod(e))) {
        fitRef.current();
      }
    };
    const up = (e: KeyboardEvent) => {
      useModifiers.getState().set(modifiersAfter(e));
      if (e.key === " ") {
        setSpace(false);
        useModifiers.getState().set({ keep: false });
      }
    };
    // Keys released while the window is in the background are never reported.
    const blur = () => {
      setSpace(false);
      useModifiers.getState().clear();
    };
    window.addEventListener("keydown", down);
    window.addEventListener("keyup", up);
    window.addEventListener("blur", blur);
    return () => {
      window.removeEventListener("keydown", down);
      window.removeEventListener("keyup", up);
      window.removeEventListener("blur", blur);
      useModifiers.getState().clear();
    };
  }, []);

  const cursor = panning ? "grabbing" : tool === "hand" || space ? "grab" : tool === "text" ? "text" : drawingTools.has(tool) ? "crosshair" : "default";
  const palette = palettes[paletteFor(background ?? defaultCanvasBackground)];

  // The frames' elements are made once per frame, render and mode: while a gesture moves one
  // frame, React passes over the others without rendering them.
  const madeFrames = useRef(new Map<string, { s: Shown; mode: FrameMode; recent: typeof recent; docId: string; el: ReactNode }>());
  const frameElement = (s: Shown, mode: FrameMode) => {
    const made = madeFrames.current.get(s.node.id);
    if (made && made.s === s && made.mode === mode && made.recent === recent && made.docId === docId) return made.el;
    // A frame being dragged stays laid out where it was and is drawn shifted.
    const el = (
      <FrameView key={s.node.id} mode={mode} docId={docId} nodeId={s.node.id} name={s.node.name || s.node.type}
        box={s.from ?? s.box} shift={s.from ? { dx: s.box.x - s.from.x, dy: s.box.y - s.from.y } : null} html={s.html}
        recentlyAdded={recent} />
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
    const node = single.includes("/") ? null : ((ix.node.get(single) as DocNode | undefined) ?? null);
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
      style={{ background: background ?? defaultCanvasBackground, cursor, ...(palette as CSSProperties) }}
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
            hovered={hoveredId} boxOf={liveBoxOf} moving={moving} movesWith={movesWith} edit={editDocument && !pauseText ? editDocument : undefined} />
        ) : null}
        {marquee ? <div className="canvas-marquee" data-testid="marquee"
          style={{ left: marquee.x, top: marquee.y, width: marquee.width, height: marquee.height }} /> : null}
        <ActivityLayer docId={docId} viewport={viewport} boxOf={boxOf} />
        {tools.overlay}
        {layers?.({ element: ref, viewport, hitAt, boxOf })}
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
