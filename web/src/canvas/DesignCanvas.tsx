// The centre of the editor: every top-level node of the page in its own rendered frame, under one
// viewport, with hit testing, selection, hover, marquee, labels and generation overlays.
import { useEffect, useMemo, useRef, useState, type CSSProperties } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { toast } from "sonner";
import { cancelPending } from "../daemon/api";
import type { Pending, StateChild } from "../daemon/types";
import { useAction } from "../actions/registry";
import { selectionOf, useCanvasView } from "../stores/canvasView";
import { recentlyAdded, useChangeFeed } from "../stores/changeFeed";
import { useSketches } from "../stores/sketch";
import { RenderedFrame } from "./RenderedFrame";
import { deeperSelection, hitTest, marqueeSelection, selectionDepth, type HitBox } from "./hitTest";
import { labelSize, labelText, placeLabels } from "./labels";
import { defaultCanvasBackground, paletteFor, palettes } from "./palette";
import { GenerationOverlay } from "./GenerationOverlay";
import { ActivityLayer } from "./activity/ActivityLayer";
import { indexTree, type TreeNode } from "./tree";
import { useRenders } from "./useRenders";
import { canvasGeometry } from "./geometry";
import { modifiersAfter, useModifiers } from "./modifiers";
import { offerClipboardEvent, type ClipboardKind } from "./clipboard";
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
}

interface Shown {
  node: StateChild;
  box: Rect;
  html: string;
}

interface Press {
  pointerId: number;
  start: Point;
  target: string | null;
  scope: string | null | undefined; // undefined: no marquee scope; null: the page
  shift: boolean;
  selectedAtPress: boolean;
  held: string[];
  mode: "press" | "marquee" | "pan";
  viewportAtPress: { x: number; y: number; zoom: number };
}

const dragThreshold = 3;
const drawingTools = new Set(["frame", "rectangle", "ellipse", "line", "pen", "text"]);

const isMod = (e: { metaKey: boolean; ctrlKey: boolean }) => e.metaKey || e.ctrlKey;

export function typingIn(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  const tag = target.tagName;
  return tag === "INPUT" || tag === "TEXTAREA" || tag === "SELECT" || target.isContentEditable;
}

export function DesignCanvas({ docId, nodes, pendings, loaded, tree, background, onPointer }: DesignCanvasProps) {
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
  const { views: renders, settled } = useRenders(docId, nodeIds);
  const ix = useMemo(() => (tree ? indexTree(tree) : null), [tree]);
  const pendingNodes = useMemo(
    () => new Set(pendings.filter((p) => p.status === "pending" && p.nodeId).map((p) => p.nodeId!)),
    [pendings],
  );

  const shown: Shown[] = [];
  const hitBoxes: HitBox[] = [];
  for (const node of nodes) {
    const r = renders.get(node.id);
    const box = r?.box ?? toRect(node.box);
    if (r) hitBoxes.push(...r.boxes);
    if (box && r?.html) shown.push({ node, box, html: r.html });
  }
  const boxMap = new Map<string, Rect>();
  for (const b of hitBoxes) boxMap.set(b.id, b);
  for (const s of shown) if (!boxMap.has(s.node.id)) boxMap.set(s.node.id, s.box);
  const boxOf = (id: string) => boxMap.get(id);
  const union = unionRects(shown.map((s) => s.box));

  const [space, setSpace] = useState(false);
  const [panning, setPanning] = useState(false);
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
    const onWheel = (e: WheelEvent) => {
      e.preventDefault();
      const st = useCanvasView.getState();
      st.setViewport(wheelViewport(st.viewport, e, local(e)));
      st.markFitted(true);
    };
    el.addEventListener("wheel", onWheel, { passive: false });
    return () => el.removeEventListener("wheel", onWheel);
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
    const base = { pointerId: e.pointerId, start: p, shift: e.shiftKey, held: selectionOf(st), viewportAtPress: st.viewport };
    if (e.button === 1 || tool === "hand" || space || tool !== "select") {
      press.current = { ...base, target: null, scope: undefined, selectedAtPress: false, mode: "pan" };
      setPanning(true);
      return;
    }
    const hit = hitAt(p);
    const target = hit ? selectionDepth(ix, hit, st.selectedId, isMod(e)) : null;
    const selected = target !== null && selectionOf(st).includes(target);
    let scope: string | null | undefined;
    if (hit === null) scope = null;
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
      // No move gesture exists yet: without a marquee scope a drag pans.
      pr.mode = pr.scope !== undefined ? "marquee" : "pan";
      if (pr.mode === "pan") setPanning(true);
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
    const pr = press.current;
    press.current = null;
    setPanning(false);
    setMarquee(null);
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
    if (hit) useCanvasView.getState().select(deeperSelection(ix, hit, useCanvasView.getState().selectedId));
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
  useEffect(() => {
    const down = (e: KeyboardEvent) => {
      useModifiers.getState().set(modifiersAfter(e));
      if (typingIn(e.target)) return;
      const st = useCanvasView.getState();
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

  const frameScreens = shown.map((s) => ({ s, screen: rectToScreen(viewport, s.box) }));
  const labels = placeLabels(
    frameScreens.map(({ s, screen }) => ({
      id: s.node.id,
      screen,
      selected: selection.includes(s.node.id),
      hovered: hoveredId === s.node.id,
      pending: pendingNodes.has(s.node.id),
    })),
  );

  const outline = (id: string, kind: "selection-outline" | "hover-outline") => {
    const b = boxOf(id);
    if (!b) return null;
    const r = rectToScreen(viewport, b);
    return (
      <div key={kind + id} className={`canvas-outline ${kind}`} data-testid={kind} data-node-id={id}
        style={{ left: r.x, top: r.y, width: r.width, height: r.height }} />
    );
  };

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
      <div
        ref={worldRef}
        className="canvas-world"
        data-testid="canvas-world"
        data-viewport={`${viewport.x} ${viewport.y} ${viewport.zoom}`}
        style={{ transform: `translate(${viewport.x}px, ${viewport.y}px) scale(${viewport.zoom})` }}
      >
        {shown.map((s) => (
          <RenderedFrame key={s.node.id} docId={docId} nodeId={s.node.id} name={s.node.name || s.node.type}
            box={s.box} html={s.html} recentlyAdded={recent} />
        ))}
      </div>
      <div className="canvas-overlay">
        {hoveredId && !selection.includes(hoveredId) ? outline(hoveredId, "hover-outline") : null}
        {selection.map((id) => outline(id, "selection-outline"))}
        {frameScreens.map(({ s, screen }) => {
          const r = labels.get(s.node.id);
          if (!r) return null;
          const active = selection.includes(s.node.id) || hoveredId === s.node.id;
          const dims = labelSize(screen.width, s.box);
          return (
            <div key={"label" + s.node.id} className="frame-label" data-testid="frame-label" data-node-id={s.node.id}
              style={{ left: r.x, top: r.y, width: r.width, height: r.height,
                color: s.node.placeholder ? "var(--canvas-glow-text)" : active ? "var(--canvas-select-text)" : "var(--canvas-label)" }}
              onPointerDown={(e) => {
                if (e.button !== 0 || tool !== "select") return;
                e.stopPropagation();
                useCanvasView.getState().markFitted(true);
                if (e.shiftKey) useCanvasView.getState().toggleSelect(s.node.id);
                else useCanvasView.getState().select(s.node.id);
              }}>
              <span className="frame-label-name">{labelText(s.node.name, s.node.type, s.node.placeholder === true)}</span>
              {dims ? <span className="frame-label-size">{dims}</span> : null}
            </div>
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
        {marquee ? <div className="canvas-marquee" data-testid="marquee"
          style={{ left: marquee.x, top: marquee.y, width: marquee.width, height: marquee.height }} /> : null}
        <ActivityLayer docId={docId} viewport={viewport} boxOf={boxOf} />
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
