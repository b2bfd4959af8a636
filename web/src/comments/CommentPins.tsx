// The pin layer over the canvas: in comment mode it takes the canvas's presses to place drafts,
// outlines the node a click would anchor to, shows the threads' pins and the open popover, and
// answers Escape, C and Shift+C.
import { useEffect, useMemo, useRef, useState } from "react";
import type { CanvasLayer } from "../canvas/DesignCanvas";
import { typingIn } from "../canvas/DesignCanvas";
import { rectToScreen, screenToCanvas, type Rect } from "../canvas/viewport";
import { useCanvasView } from "../stores/canvasView";
import { useCommentsUi } from "../stores/commentsUi";
import { Avatar } from "./Avatar";
import { useCommentData } from "./data";
import {
  anchorAt,
  centreOn,
  findNode,
  layerName,
  pinName,
  pinPosition,
  replyCount,
  showsPin,
  type PageTree,
  type PinPlace,
  type Point,
} from "./model";
import { NewCommentPopover, ThreadPopover } from "./Popovers";
import { useAgentColor, useCommentCalls } from "./useComments";
import "./comments.css";

const commentUi = (t: EventTarget | null) => t instanceof Element && t.closest("[data-comment-ui]") !== null;

// Turns comment mode on or off; on, the select tool is chosen.
export function toggleCommenting(): void {
  const ui = useCommentsUi.getState();
  if (!ui.commenting) useCanvasView.getState().setTool("select");
  ui.setCommenting(!ui.commenting);
}

export function CommentPins({ docId, pages, currentPage, layer }: {
  docId: string;
  pages: PageTree[];
  // The shown page's id ("document" for the implicit page of a document without pages); every
  // new anchor names it.
  currentPage: string | null;
  layer: CanvasLayer;
}) {
  const { threads, nodes, pageOf, exists } = useCommentData(docId, pages);
  const calls = useCommentCalls(docId);
  const agentColor = useAgentColor(docId);
  const ui = useCommentsUi();
  const viewSize = useCanvasView((s) => s.viewSize);
  const fitted = useCanvasView((s) => s.fitted);
  const { viewport, boxOf, hitAt, element } = layer;
  const [hover, setHover] = useState<string | null>(null);

  // Positions of this page's threads, in canvas units.
  const places = useMemo(() => {
    const out = new Map<string, PinPlace>();
    for (const t of threads) {
      if (pageOf(t) !== currentPage) continue;
      const p = pinPosition(t.anchor, boxOf, exists);
      if (p) out.set(t.id, p);
    }
    return out;
  }, [threads, pageOf, currentPage, boxOf, exists]);
  const placesRef = useRef(places);
  placesRef.current = places;

  const toScreen = (p: Point): Point => ({ x: p.x * viewport.zoom + viewport.x, y: p.y * viewport.zoom + viewport.y });

  // The press, release and double-click of the main button reach the canvas only outside comment
  // mode; there a press only closes the open thread.
  const latest = { viewport, hitAt, boxOf, currentPage };
  const ref = useMemo(() => ({ current: latest }), []); // eslint-disable-line react-hooks/exhaustive-deps
  ref.current = latest;
  useEffect(() => {
    const el = element.current;
    if (!el) return;
    const local = (e: MouseEvent): Point => {
      const r = el.getBoundingClientRect();
      return { x: e.clientX - r.left, y: e.clientY - r.top };
    };
    const down = (e: PointerEvent) => {
      if (e.button !== 0 || commentUi(e.target)) return;
      const st = useCommentsUi.getState();
      if (!st.commenting) {
        if (st.openId !== null) st.open(null);
        return;
      }
      e.stopPropagation();
      e.preventDefault();
      if (st.draft && st.draftBody.trim() !== "") return;
      const { viewport: vp, hitAt: hit, boxOf: box, currentPage: page } = ref.current;
      const p = local(e);
      const c = screenToCanvas(vp, p);
      const id = e.altKey ? null : hit(p);
      const b = id ? box(id) : undefined;
      st.setDraft({ anchor: anchorAt(page, c, id && b ? { id, box: b } : null, e.altKey), at: c });
      (document.activeElement as HTMLElement | null)?.blur?.();
    };
    const swallow = (e: MouseEvent) => {
      if (e.button !== 0 || commentUi(e.target) || !useCommentsUi.getState().commenting) return;
      e.stopPropagation();
    };
    const move = (e: PointerEvent) => {
      if (!useCommentsUi.getState().commenting || e.altKey || commentUi(e.target)) return setHover(null);
      setHover(ref.current.hitAt(local(e)));
    };
    const leave = () => setHover(null);
    el.addEventListener("pointerdown", down, true);
    el.addEventListener("pointerup", swallow, true);
    el.addEventListener("click", swallow, true);
    el.addEventListener("dblclick", swallow, true);
    el.addEventListener("pointermove", move);
    el.addEventListener("pointerleave", leave);
    return () => {
      el.removeEventListener("pointerdown", down, true);
      el.removeEventListener("pointerup", swallow, true);
      el.removeEventListener("click", swallow, true);
      el.removeEventListener("dblclick", swallow, true);
      el.removeEventListener("pointermove", move);
      el.removeEventListener("pointerleave", leave);
    };
  }, [element]);

  // The canvas carries a mark in comment mode; the stylesheet turns it into a crosshair.
  useEffect(() => {
    const el = element.current;
    if (!el) return;
    if (ui.commenting) el.setAttribute("data-commenting", "");
    else el.removeAttribute("data-commenting");
    if (!ui.commenting) setHover(null);
    return () => el.removeAttribute("data-commenting");
  }, [element, ui.commenting]);

  // Escape drops the draft, else closes the thread, else leaves comment mode; C and Shift+C.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const typing = typingIn(e.target);
      const st = useCommentsUi.getState();
      if (e.key === "Escape") {
        if (typing && !commentUi(e.target)) return;
        if (st.draft) st.setDraft(null);
        else if (st.openId !== null) st.open(null);
        else if (st.commenting) st.setCommenting(false);
        else return;
        if (typing) (e.target as HTMLElement).blur();
        return;
      }
      if (typing || e.metaKey || e.ctrlKey || e.altKey || e.code !== "KeyC") return;
      e.preventDefault();
      if (e.shiftKey) st.toggleHidden();
      else toggleCommenting();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  // A thread focused from the panel: once its page is shown and the view is fitted and sized, the
  // view is centred on its pin and the thread opens.
  useEffect(() => {
    const id = ui.focus;
    if (id === null || !fitted || !viewSize) return;
    const t = threads.find((x) => x.id === id);
    if (!t || pageOf(t) !== currentPage) return;
    // Checked once the editor has reacted to a page change, which may still call for a new fit.
    const timer = setTimeout(() => {
      const view = useCanvasView.getState();
      if (!view.fitted || !view.viewSize) return;
      const p = placesRef.current.get(id);
      if (p) view.setViewport(centreOn(p, view.viewSize, view.viewport.zoom));
      const st = useCommentsUi.getState();
      st.setFocus(null);
      st.open(id);
    }, 0);
    return () => clearTimeout(timer);
  }, [ui.focus, fitted, viewSize, threads, pageOf, currentPage]);

  const area = viewSize ?? { width: 0, height: 0 };
  // The pins sit in a layer that moves with the view, so that panning re-renders none of them.
  const shown = threads.flatMap((t) => {
    const p = places.get(t.id);
    return p && showsPin(t, pageOf(t), currentPage, ui.hidden, ui.openId) ? [{ t, p }] : [];
  });
  const shownKey = shown.map(({ t, p }) => `${t.id} ${p.x} ${p.y} ${p.deleted}`).join("|");
  const shownRef = { current: shown };
  const zoom = viewport.zoom;
  const pinButtons = useMemo(
    () =>
      shownRef.current.map(({ t, p }) => {
        const n = replyCount(t);
        const classes = ["comment-pin"];
        if (p.deleted) classes.push("deleted");
        if (t.resolved) classes.push("resolved");
        if (t.id === ui.openId) classes.push("open");
        return (
          <button key={t.id} className={classes.join(" ")} data-comment-ui="" data-testid="comment-pin" data-thread-id={t.id}
            aria-label={pinName(t, p.deleted)} title={p.deleted ? "Its layer was deleted" : undefined}
            style={{ left: p.x * zoom, top: p.y * zoom - 26 }}
            onPointerDown={(e) => e.stopPropagation()}
            onDoubleClick={(e) => e.stopPropagation()}
            onClick={() => {
              const st = useCommentsUi.getState();
              st.open(st.openId === t.id ? null : t.id);
            }}>
            <Avatar author={t.comments[0]?.author} agentColor={agentColor} />
            {n > 0 ? <span className="comment-pin-count">{t.comments.length}</span> : null}
          </button>
        );
      }),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [shownKey, zoom, threads, ui.openId, agentColor],
  );

  const outline: Rect | undefined = ui.commenting && hover ? boxOf(hover) : undefined;
  const nodeName = (id: string | undefined) => (id ? layerName(findNode(nodes, id)?.node) : null);

  const open = ui.openId !== null ? threads.find((t) => t.id === ui.openId && pageOf(t) === currentPage) : undefined;
  const openPlace = open ? places.get(open.id) : undefined;
  const centre = { x: area.width / 2, y: area.height / 2 };

  return (
    <>
      {outline ? (() => {
        const r = rectToScreen(viewport, outline);
        return <div className="canvas-outline comment-hover-outline" data-testid="comment-hover-outline" data-node-id={hover ?? ""}
          style={{ left: r.x, top: r.y, width: r.width, height: r.height }} />;
      })() : null}
      <div className="comment-pins" style={{ transform: `translate(${viewport.x}px, ${viewport.y}px)` }}>{pinButtons}</div>
      {ui.draft ? (
        <NewCommentPopover at={toScreen(ui.draft.at)} area={area} layer={nodeName(ui.draft.anchor.node)} calls={calls} />
      ) : null}
      {open ? (
        <ThreadPopover key={open.id} thread={open} at={openPlace ? toScreen(openPlace) : centre} area={area} calls={calls}
          agentColor={agentColor} layer={nodeName(open.anchor.node)}
          deleted={open.anchor.node !== undefined && !exists(open.anchor.node)} />
      ) : null}
    </>
  );
}
