// The pin layer over the canvas: shows the threads' pins, the draft's popover and the open thread,
// and answers Escape, C and Shift+C. The canvas's comment tool places the drafts.
import { useEffect, useMemo, useRef } from "react";
import type { CanvasLayer } from "../canvas/DesignCanvas";
import { typingIn } from "../util/focus";
import { useCommandKeys } from "../commands/dispatch";
import type { Point } from "../geometry/viewport";
import { useCanvasView } from "../stores/canvasView";
import { useCommentsUi } from "../stores/commentsUi";
import { Avatar } from "./Avatar";
import { useCommentData } from "./data";
import {
  centreOn,
  findNode,
  layerName,
  pinName,
  pinPosition,
  replyCount,
  showsPin,
  type PageTree,
  type PinPlace,
} from "./model";
import { NewCommentPopover, ThreadPopover } from "./Popovers";
import { useAgentColor, useCommentCalls } from "./useComments";
import "./comments.css";

const noContext = {};
const commentUi = (t: EventTarget | null) => t instanceof Element && t.closest("[data-comment-ui]") !== null;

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
  const { viewport, boxOf } = layer;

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

  // Escape drops the draft, else closes the thread, else leaves comment mode (from the draft's
  // field too); C and Shift+C are in the command table.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      const typing = typingIn(e.target);
      if (typing && !commentUi(e.target)) return;
      const st = useCommentsUi.getState();
      if (st.draft) st.setDraft(null);
      else if (st.openId !== null) st.open(null);
      else if (st.commenting) st.setCommenting(false);
      else return;
      if (typing) (e.target as HTMLElement).blur();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
  useCommandKeys("comments", noContext);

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
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the pins are made again when their places change (shownKey), not for each new list
    [shownKey, zoom, threads, ui.openId, agentColor],
  );

  const nodeName = (id: string | undefined) => (id ? layerName(findNode(nodes, id)?.node) : null);

  const open = ui.openId !== null ? threads.find((t) => t.id === ui.openId && pageOf(t) === currentPage) : undefined;
  const openPlace = open ? places.get(open.id) : undefined;
  const centre = { x: area.width / 2, y: area.height / 2 };

  return (
    <>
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
