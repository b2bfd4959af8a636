// One top-level node rendered by the daemon, shown in a sandboxed frame at its canvas box and
// patched in place when a newer render arrives.
import { memo, useEffect, useLayoutEffect, useRef, useState } from "react";
import { frameRegistry } from "./frameRegistry";
import { patchDocument } from "./patch";
import { remainingBusy } from "./activity/busy";
import { blurIn, ensureHidingRule, hiddenMark, hide, playMoves, prefersReducedMotion, recordRects } from "./activity/motion";
import { outerShadow } from "./shadow";
import { turnedOut, turnStyle, type Turn } from "./turn";
import type { RenderArrivals } from "./renderArrivals";
import { toRect, type Rect } from "../geometry/viewport";

export interface Shift {
  dx: number;
  dy: number;
}

// The style that draws a frame shifted by a drag.
export const shiftStyle = (shift: Shift | null | undefined) =>
  shift ? { transform: `translate(${shift.dx}px, ${shift.dy}px)`, willChange: "transform" } : null;

export interface RenderedFrameProps {
  docId: string;
  nodeId?: string;
  name: string;
  box: Rect;
  html: string;
  // Ids added recently by others: their elements start marked hidden until revealed.
  recentlyAdded?: Set<string>;
  // How long the document stays busy (ms); the reveal waits for it. Defaults to the document's
  // scheduled reveals.
  busyFor?: () => number;
  // Called once the frame's document holds its first render.
  onReady?: () => void;
  // While a drag moves the frame: drawn this far from its box, as a move of an already drawn
  // picture (a transform) rather than a new layout of the canvas on every pointer move.
  shift?: Shift | null;
  // A turned layer: the frame element turns as a whole, its page drawn unturned (./turn).
  turn?: Turn | null;
  // New renders of this node as the cache takes them: one that keeps the frame's box is patched
  // in at once, without waiting for the canvas to render it down to this frame.
  arrivals?: RenderArrivals;
}

const revealAfter = 3000;
// Set on a frame once its document holds its render.
export const writtenMark = "data-written";
const reducedMotion = prefersReducedMotion;

function markRecent(doc: Document, ids: Set<string>): boolean {
  let any = false;
  for (const el of Array.from(doc.querySelectorAll("[data-pid]"))) {
    if (ids.has(el.getAttribute("data-pid") ?? "")) {
      el.setAttribute(hiddenMark, "");
      any = true;
    }
  }
  return any;
}

function initialMarkup(html: string, ids: Set<string> | undefined): string {
  if (!ids || ids.size === 0 || reducedMotion()) return html;
  const doc = new DOMParser().parseFromString(html, "text/html");
  if (!markRecent(doc, ids)) return html;
  ensureHidingRule(doc);
  return "<!DOCTYPE html>\n" + doc.documentElement.outerHTML;
}

function copyShadow(frame: HTMLIFrameElement): void {
  const first = frame.contentDocument?.body?.firstElementChild;
  const view = frame.contentWindow;
  const shadow = first && view ? outerShadow(view.getComputedStyle(first).boxShadow) : "";
  if (shadow) {
    frame.style.boxShadow = shadow;
    frame.style.borderRadius = view!.getComputedStyle(first!).borderRadius;
  } else {
    frame.style.boxShadow = "";
    frame.style.borderRadius = "";
  }
}

export const RenderedFrame = memo(function RenderedFrame({ docId, nodeId, name, box, html, recentlyAdded, busyFor: busyProp, onReady, shift, turn, arrivals }: RenderedFrameProps) {
  const busyFor = busyProp ?? (() => remainingBusy(docId));
  const ref = useRef<HTMLIFrameElement>(null);
  const loaded = useRef(false);
  const applied = useRef<string | null>(null);
  const first = useRef(html);
  const latest = useRef(html);
  latest.current = html;
  const recent = useRef(recentlyAdded);
  recent.current = recentlyAdded;
  const revealTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const boxRef = useRef(box);
  boxRef.current = shift ? { ...box, x: box.x + shift.dx, y: box.y + shift.dy } : box;
  const placed = useRef(box);
  placed.current = box;

  // The first html only: later ones are patched in.
  const [firstMarkup] = useState(() => initialMarkup(html, recentlyAdded));

  const scheduleReveal = () => {
    if (revealTimer.current !== null) clearTimeout(revealTimer.current);
    const wait = () => {
      revealTimer.current = setTimeout(() => {
        const busy = busyFor?.() ?? 0;
        if (busy > 0) return wait();
        revealTimer.current = null;
        const doc = ref.current?.contentDocument;
        for (const el of Array.from(doc?.querySelectorAll(`[${hiddenMark}]`) ?? [])) el.removeAttribute(hiddenMark);
      }, (busyFor?.() ?? 0) + revealAfter);
    };
    wait();
  };

  const apply = () => {
    const frame = ref.current;
    const doc = frame?.contentDocument;
    if (!frame || !doc || !loaded.current || applied.current === latest.current) return;
    const motion = !reducedMotion();
    // Rectangles only when something may glide; all read before the patch writes anything.
    const before = motion ? recordRects(doc) : null;
    const result = patchDocument(doc, latest.current);
    applied.current = latest.current;
    copyShadow(frame);
    if (!motion) return;
    const ids = recent.current;
    let hid = false;
    if (ids && ids.size > 0) {
      for (const el of result.added) {
        for (const e of [el, ...Array.from(el.querySelectorAll("[data-pid]"))]) {
          if (ids.has(e.getAttribute("data-pid") ?? "")) {
            hide(e);
            hid = true;
          }
        }
      }
    }
    playMoves(doc, before!);
    for (const el of result.imaged) blurIn(el);
    if (hid) scheduleReveal();
  };

  const applyNow = useRef(apply);
  applyNow.current = apply;

  const written = () => {
    const frame = ref.current;
    const doc = frame?.contentDocument;
    if (!frame || !doc) return;
    loaded.current = true;
    frame.setAttribute(writtenMark, "");
    applied.current = first.current;
    // Wheel events inside the frame document go to the canvas, mapped to page coordinates.
    doc.addEventListener(
      "wheel",
      (e) => {
        e.preventDefault();
        const rect = frame.getBoundingClientRect();
        const scale = frame.offsetWidth > 0 ? rect.width / frame.offsetWidth : 1;
        frame.dispatchEvent(
          new WheelEvent("wheel", {
            bubbles: true,
            cancelable: true,
            deltaX: e.deltaX,
            deltaY: e.deltaY,
            deltaMode: e.deltaMode,
            ctrlKey: e.ctrlKey,
            metaKey: e.metaKey,
            shiftKey: e.shiftKey,
            altKey: e.altKey,
            clientX: rect.left + e.clientX * scale,
            clientY: rect.top + e.clientY * scale,
          }),
        );
      },
      { passive: false },
    );
    copyShadow(frame);
    if (doc.querySelector(`[${hiddenMark}]`)) scheduleReveal();
    apply();
    onReady?.();
  };

  // The first render is written into the frame's own empty document as the frame is made, rather
  // than loaded as a page: loading makes the browser build and navigate a new document, which took
  // most of the time from a new frame's edit to its picture.
  useLayoutEffect(() => {
    const doc = ref.current?.contentDocument;
    if (!doc) return;
    doc.open();
    doc.write(firstMarkup);
    doc.close();
    written();
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the first markup is written once, as the frame is made
  }, []);

  // Before the browser paints: a newer render shows in the same frame as the canvas around it.
  useLayoutEffect(() => {
    apply();
    // eslint-disable-next-line react-hooks/exhaustive-deps -- a render is applied when the html changes, not on each new apply
  }, [html]);

  // A render that moves or resizes the frame waits for the canvas instead, so that the frame's
  // place and its picture change together; so does a turned one or one that turns, since the
  // turn is taken off its page and given to the frame element by the canvas (./turn).
  const turned = useRef(turn);
  turned.current = turn;
  useEffect(() => {
    if (!arrivals || !nodeId) return;
    return arrivals.watch(docId, nodeId, (r) => {
      if (turned.current || turnedOut(r.html).transform) return;
      const b = toRect(r.box);
      const at = placed.current;
      if (!b || b.x !== at.x || b.y !== at.y || b.width !== at.width || b.height !== at.height) return;
      latest.current = r.html;
      applyNow.current();
    });
  }, [arrivals, docId, nodeId]);

  useEffect(() => {
    const unregister = frameRegistry.register({
      docId,
      document: () => ref.current?.contentDocument ?? null,
      origin: () => ({ x: boxRef.current.x, y: boxRef.current.y }),
    });
    return () => {
      unregister();
      if (revealTimer.current !== null) clearTimeout(revealTimer.current);
    };
  }, [docId]);
  return (
    <iframe
      ref={ref}
      title={name}
      sandbox="allow-same-origin"
      scrolling="no"
      tabIndex={-1}
      inert
      data-frame-id={nodeId}
      style={{
        position: "absolute",
        left: box.x,
        top: box.y,
        width: box.width,
        height: box.height,
        border: 0,
        display: "block",
        colorScheme: "light",
        background: "transparent",
        ...shiftStyle(shift),
        ...turnStyle(turn, box, shiftStyle(shift)?.transform),
      }}
    />
  );
});
