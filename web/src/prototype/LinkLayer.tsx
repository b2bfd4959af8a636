// The prototype links over the canvas, and dragging them. Everything is drawn in canvas units times
// the zoom inside one element moved by the view's offset, so panning moves that element alone.
import { useEffect, useMemo, useRef, type PointerEvent as ReactPointerEvent, type RefObject } from "react";
import { useQueries } from "@tanstack/react-query";
import { render } from "../daemon/api";
import { keys } from "../daemon/cache";
import type { EditOp, EditResult, Rendered } from "../daemon/types";
import type { DocNode } from "../document/expand";
import type { TreeIndex } from "../editor/tree";
import { toRect, type Point, type Rect } from "../geometry/viewport";
import { useLinkDrag } from "../stores/linkDrag";
import { gripAt, gripsOf, releaseList, targetAt, type Grip } from "./drag";
import { insideOf, layerModel, movedScreens, scaled, screenData, type LayerModel, type ScreenData, type ShownScreen } from "./links";
import { effectiveReactions, ownershipOf, reactionsValue } from "./reactions";
import { arrowPath, focusStyles, otherColour, route, routePath } from "./routes";
import { screenKind } from "./screens";
import "./prototype.css";

export interface LinkLayerProps {
  docId: string;
  element: RefObject<HTMLDivElement | null>;
  viewport: { x: number; y: number; zoom: number };
  /** The page's top-level nodes, in page order. */
  tree: DocNode[];
  ix: TreeIndex | null;
  documentRoot?: DocNode[];
  selection: string[];
  hovered: string | null;
  /** Every rendered node's box in canvas units. */
  boxOf(id: string): Rect | undefined;
  // Layers being dragged: their links follow them before the move is saved.
  moving?: { ids: string[]; dx: number; dy: number } | null;
  movesWith?(id: string): boolean;
  /** Absent while editing is not allowed. */
  edit?: (ops: EditOp[]) => Promise<EditResult | undefined>;
}

interface ScreenRender {
  box: Rect | null;
  data: ScreenData;
}

const toScreenRender = (r: Rendered): ScreenRender => ({ box: toRect(r.box), data: screenData(r) });

const topOf = (ix: TreeIndex | null, id: string): string => {
  let cur = id.split("/")[0];
  for (let p = ix?.parent.get(cur); p; p = ix?.parent.get(p)) cur = p;
  return cur;
};

interface Dragging {
  grip: Grip;
  from: Rect;
  colour: string;
  point: Point;
  target: string | null;
}

export function LinkLayer({ docId, element, viewport, tree, ix, documentRoot, selection, hovered, boxOf, edit, moving = null, movesWith }: LinkLayerProps) {
  // The caller may hand a new list around the same root on every render.
  const rootNode = documentRoot?.[0];
  const all = useMemo(() => (rootNode ? [rootNode] : tree), [rootNode, tree]);
  const candidates = useMemo(
    () => tree.map((n) => ({ id: n.id, kind: screenKind(n, all) })).filter((c) => c.kind !== null),
    [tree, all],
  );
  const results = useQueries({
    queries: candidates.map((c) => ({
      queryKey: keys.render(docId, c.id),
      queryFn: ({ signal }: { signal: AbortSignal }) => render(docId, c.id, signal),
      placeholderData: (prev: Rendered | undefined) => prev,
      select: toScreenRender,
    })),
  });
  const dataKey = results.map((r) => r.dataUpdatedAt).join(",");
  const rendered: ShownScreen[] = useMemo(() => {
    const out: ShownScreen[] = [];
    candidates.forEach((c, i) => {
      const r = results[i]?.data;
      if (r?.box) out.push({ id: c.id, component: c.kind === "component", box: r.box, data: r.data });
    });
    return out;
    // eslint-disable-next-line react-hooks/exhaustive-deps -- results is a new list on each render; the answers' times say when it changed
  }, [candidates, dataKey]);
  const movingKey = moving ? `${moving.ids.join(" ")}:${moving.dx}:${moving.dy}` : "";
  const screens = useMemo(
    () => (movesWith ? movedScreens(rendered, moving, movesWith) : rendered),
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the move is keyed by its ids and offset; movesWith goes with it
    [rendered, movingKey],
  );

  const drag = useLinkDrag((s) => s.drag);
  const dragging = useRef<Dragging | null>(null);
  const selectionKey = selection.join(" ");
  const zoom = viewport.zoom;
  const inside = useMemo(() => (id: string, of: string) => insideOf(ix, id, of), [ix]);
  const draggedLink = drag && dragging.current?.grip.kind === "end" ? { hotspot: drag.fromId, destination: dragging.current.grip.destination } : null;
  const draggedKey = draggedLink ? `${draggedLink.hotspot}>${draggedLink.destination}` : "";
  const model = useMemo(
    () => layerModel({ screens, selection, hovered, zoom, inside, dragged: draggedLink }),
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the selection and the dragged link are keyed by their text
    [screens, selectionKey, hovered, zoom, inside, draggedKey],
  );

  // The selected node's links and handle, when it may be edited.
  const single = selection.length === 1 ? selection[0] : null;
  const page = tree;
  const ownership = single && edit ? ownershipOf(page, single, all) : null;
  let from: Rect | null = null;
  if (single && ownership) {
    const spot = screens.flatMap((s) => s.data?.hotspots ?? []).find((h) => h.id === single);
    const own = spot?.box ?? boxOf(single);
    from = own ? scaled(own, zoom) : null;
  }
  const grips = from && ownership ? gripsOf(from, effectiveReactions(ownership), model.boxes, model.order) : [];

  const local = (e: { clientX: number; clientY: number }): Point => {
    const r = element.current?.getBoundingClientRect();
    return { x: e.clientX - (r?.left ?? 0) - viewport.x, y: e.clientY - (r?.top ?? 0) - viewport.y };
  };
  const viewRef = useRef(viewport);
  viewRef.current = viewport;

  const stopDrag = useRef<(() => void) | null>(null);
  useEffect(() => () => stopDrag.current?.(), []);

  const onGripDown = (e: ReactPointerEvent) => {
    if (e.button !== 0 || !single || !from || !ownership || !edit) return;
    e.stopPropagation();
    e.preventDefault();
    const p = local(e);
    const grip = gripAt(grips, p);
    if (!grip) return;
    const source = topOf(ix, single);
    const colour = grip.kind === "end" ? grip.colour : "var(--vantle-select)";
    const boxes = model.boxes;
    const list = effectiveReactions(ownership);
    const owner = ownership;
    const id = single;
    const startFrom = from;
    const toCanvas = (q: Point) => ({ x: q.x / viewRef.current.zoom, y: q.y / viewRef.current.zoom });
    dragging.current = { grip, from: startFrom, colour, point: p, target: null };
    useLinkDrag.getState().setDrag({ fromId: id, point: toCanvas(p), targetId: null });
    const move = (ev: PointerEvent) => {
      const d = dragging.current;
      if (!d) return;
      const q = local(ev);
      d.point = q;
      d.target = targetAt(boxes, q, source);
      useLinkDrag.getState().setDrag({ fromId: id, point: toCanvas(q), targetId: d.target });
    };
    const end = () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up, true);
      window.removeEventListener("pointercancel", cancel, true);
      window.removeEventListener("keydown", key, true);
      stopDrag.current = null;
      dragging.current = null;
      useLinkDrag.getState().setDrag(null);
    };
    const up = (ev: PointerEvent) => {
      ev.stopPropagation();
      const d = dragging.current;
      end();
      if (!d) return;
      const next = releaseList(d.grip, list, d.target);
      if (next) void edit([{ op: "update", id, props: { reactions: reactionsValue(owner, next) } }]);
    };
    const cancel = () => end();
    const key = (ev: KeyboardEvent) => {
      if (ev.key !== "Escape") return;
      ev.stopPropagation();
      ev.preventDefault();
      end();
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up, true);
    window.addEventListener("pointercancel", cancel, true);
    window.addEventListener("keydown", key, true);
    stopDrag.current = end;
  };

  const drawing = useMemo(() => <LinkDrawing model={model} />, [model]);
  const d = drag ? dragging.current : null;
  return (
    <div className="proto-layer" data-testid="proto-layer" style={{ transform: `translate(${viewport.x}px, ${viewport.y}px)` }}>
      {drawing}
      <svg className="proto-svg" width="1" height="1">
        {d ? <LooseEnd d={d} boxes={model.boxes} /> : null}
        {!d ? grips.map((g, i) => (
          <g key={i} className="proto-grip" data-testid={g.kind === "new" ? "new-link-handle" : "link-grip"}
            data-to={g.kind === "end" ? g.destination : undefined} onPointerDown={onGripDown}>
            <circle cx={g.at.x} cy={g.at.y} r={8} className="proto-grip-reach" />
            {g.kind === "end" ? (
              <circle cx={g.at.x} cy={g.at.y} r={4} fill="#FFFFFF" stroke={g.colour} strokeWidth={1.5} />
            ) : (
              <>
                <circle cx={g.at.x} cy={g.at.y} r={7} fill="#FFFFFF" stroke="var(--vantle-select)" strokeWidth={1.5} />
                <path d={`M${g.at.x - 3.5} ${g.at.y} H${g.at.x + 3.5} M${g.at.x} ${g.at.y - 3.5} V${g.at.y + 3.5}`}
                  stroke="var(--vantle-select)" strokeWidth={1.5} />
              </>
            )}
          </g>
        )) : null}
      </svg>
    </div>
  );
}

function LooseEnd({ d, boxes }: { d: Dragging; boxes: Map<string, Rect> }) {
  const target = d.target ? boxes.get(d.target) : undefined;
  const to = target ?? { x: d.point.x, y: d.point.y, width: 0, height: 0 };
  const rt = route(d.from, to);
  return (
    <g data-testid="loose-link">
      {target ? <rect x={target.x} y={target.y} width={target.width} height={target.height} fill="none"
        stroke="var(--vantle-select)" strokeWidth={2} data-testid="link-target" /> : null}
      <path d={routePath(rt)} fill="none" stroke={d.colour} strokeWidth={2} />
      <circle cx={rt.start.x} cy={rt.start.y} r={3} fill={d.colour} />
      {target ? <path d={arrowPath(rt.end, rt.heading)} fill={d.colour} /> : <circle cx={d.point.x} cy={d.point.y} r={3} fill={d.colour} />}
    </g>
  );
}

function LinkDrawing({ model }: { model: LayerModel }) {
  return (
    <>
      <svg className="proto-svg" width="1" height="1">
        {model.folds.map((f) => (
          <g key={"fold" + f.screen} data-testid="fold-line" data-screen={f.screen} data-y={f.y}>
            <line x1={f.x1} x2={f.x2} y1={f.y} y2={f.y} stroke={otherColour} strokeWidth={1} strokeDasharray="4 3" />
          </g>
        ))}
        {model.outlines.map((o) => (
          <rect key={"outline" + o.id} data-testid="hotspot-outline" data-id={o.id} x={o.rect.x} y={o.rect.y} width={o.rect.width}
            height={o.rect.height} rx={2} fill="none" stroke={o.colour} strokeWidth={o.width} />
        ))}
        {model.delays.filter((b) => b.route).map((b) => (
          <g key={"delay-route" + b.screen}>
            <path d={b.route!.path} fill="none" stroke={b.colour} strokeWidth={1.25} strokeDasharray="5 4" strokeOpacity={focusStyles.idle.opacity} />
            <path d={b.route!.arrow} fill={b.colour} fillOpacity={focusStyles.idle.opacity} />
          </g>
        ))}
        {model.links.map((l) => (
          // Opacity on each shape rather than on the group: a group's opacity paints it apart first.
          <g key={l.hotspot + ">" + l.destination + l.path} data-testid="proto-link" data-from={l.hotspot} data-to={l.destination}
            data-focus={l.focus}>
            <path d={l.path} fill="none" stroke={l.colour} strokeWidth={l.width} strokeOpacity={l.opacity} />
            <circle cx={l.dot.x} cy={l.dot.y} r={3} fill={l.colour} fillOpacity={l.opacity} />
            <path d={l.arrow} fill={l.colour} fillOpacity={l.opacity} />
          </g>
        ))}
      </svg>
      {model.folds.map((f) => (
        <span key={"fold-label" + f.screen} className="proto-fold-label" style={{ left: f.x2, top: f.y }}>{f.label}</span>
      ))}
      {model.delays.map((b) => (
        <span key={"delay" + b.screen} className={b.route ? "proto-badge" : "proto-badge at-edge"} data-testid="delay-badge" data-screen={b.screen}
          style={{ left: b.x, top: b.y, borderColor: b.colour, color: b.route ? b.colour : otherColour }}>{b.text}</span>
      ))}
      {model.actions.map((a) => (
        <span key={"action" + a.id + a.text} className="proto-badge proto-action" data-testid="action-badge" data-id={a.id}
          style={{ left: a.x, top: a.y }}>{a.text}</span>
      ))}
      {model.flows.map((f) => (
        <span key={"flow" + f.screen} className="proto-badge proto-flow" data-testid="flow-badge" data-screen={f.screen}
          style={{ left: f.x, top: f.y }}>{f.name}</span>
      ))}
    </>
  );
}
