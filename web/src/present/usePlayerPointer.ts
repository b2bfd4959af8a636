// The pointer on the stage: clicks on hotspots (or anywhere, in a deck), drags and wheels that
// scroll the screen under them, and the hand over hotspots.
import { useEffect, useRef, type Dispatch, type PointerEvent as ReactPointerEvent, type RefObject } from "react";
import type { Point } from "../geometry/viewport";
import type { Reaction } from "./model";
import type { Move } from "./player";
import { hotspotAt, movedEnough, scrollBy, wheelPixels } from "./input";
import { inside, type Use } from "./stageSlots";
import type { LivePlayer } from "./usePresentPlayer";

export interface PointerStage {
  live: RefObject<LivePlayer>;
  slots: RefObject<Map<string, HTMLDivElement>>;
  stageRef: RefObject<HTMLDivElement | null>;
  docOf(use: Use | undefined): Document | null;
  dispatch: Dispatch<Move>;
  run(r: Reaction, from: number): void;
  stepTo(dir: 1 | -1): void;
  flashHints(): void;
}

export interface PointerHandlers {
  onPointerDown(e: ReactPointerEvent): void;
  onPointerMove(e: ReactPointerEvent): void;
  onPointerUp(e: ReactPointerEvent): void;
  onPointerCancel(): void;
}

export function usePlayerPointer({ live, slots, stageRef, docOf, dispatch, run, stepTo, flashHints }: PointerStage): PointerHandlers {
  const press = useRef<{ id: number; start: Point; last: Point; dragging: boolean; local: Point | null } | null>(null);
  const localPoint = (use: Use | undefined, client: Point): { local: Point; inside: boolean } | null => {
    const el = use ? slots.current.get(use.key) : undefined;
    const l = live.current.layout;
    if (!el || !l || l.scale <= 0) return null;
    const r = el.getBoundingClientRect();
    return { local: { x: (client.x - r.left) / l.scale, y: (client.y - r.top) / l.scale }, inside: inside(r, client) };
  };
  const hotspotUnder = (client: Point) => {
    const { activeUse: use, screens: list } = live.current;
    const render = use ? list[use.index]?.render : null;
    const at = localPoint(use, client);
    if (!render || !at || !at.inside) return { hit: null, inside: at?.inside ?? false };
    const hit = hotspotAt(docOf(use), at.local, render.hotspots, render.box);
    return { hit, inside: true };
  };
  const click = (client: Point) => {
    const { deck: d, state: s, active: from } = live.current;
    if (d) return stepTo(1);
    const overlay = s.overlays[s.overlays.length - 1];
    const { hit, inside: within } = hotspotUnder(client);
    if (overlay && !within && overlay.closeOnOutside) return dispatch({ type: "close" });
    const reaction = hit?.reactions.find((r) => r.trigger === "click");
    if (reaction && from !== null) run(reaction, from);
    else flashHints();
  };
  const onPointerDown = (e: ReactPointerEvent) => {
    if (e.button !== 0 || (e.target as Element).closest("button,select,[role=menu]")) return;
    const at = localPoint(live.current.activeUse, { x: e.clientX, y: e.clientY });
    press.current = { id: e.pointerId, start: { x: e.clientX, y: e.clientY }, last: { x: e.clientX, y: e.clientY }, dragging: false, local: at?.local ?? null };
    (e.currentTarget as Element).setPointerCapture?.(e.pointerId);
  };
  const hoverFrame = useRef(0);
  const onPointerMove = (e: ReactPointerEvent) => {
    const p = press.current;
    const client = { x: e.clientX, y: e.clientY };
    if (p && p.id === e.pointerId) {
      if (!p.dragging && !movedEnough(p.start, client)) return;
      const l = live.current.layout;
      const doc = docOf(live.current.activeUse);
      if (!p.dragging) p.dragging = true;
      if (doc && l && l.scale > 0 && p.local) {
        scrollBy(doc, p.local, { x: (p.last.x - client.x) / l.scale, y: (p.last.y - client.y) / l.scale });
      }
      p.last = client;
      return;
    }
    if (hoverFrame.current) return;
    hoverFrame.current = requestAnimationFrame(() => {
      hoverFrame.current = 0;
      const el = stageRef.current;
      if (el) el.style.cursor = hotspotUnder(client).hit ? "pointer" : "";
    });
  };
  const onPointerUp = (e: ReactPointerEvent) => {
    const p = press.current;
    if (!p || p.id !== e.pointerId) return;
    press.current = null;
    if (!p.dragging) click({ x: e.clientX, y: e.clientY });
  };
  const onPointerCancel = () => (press.current = null);
  useEffect(() => () => cancelAnimationFrame(hoverFrame.current), []);

  useEffect(() => {
    const el = stageRef.current;
    if (!el) return;
    const onWheel = (e: WheelEvent) => {
      e.preventDefault();
      const use = live.current.activeUse;
      const doc = docOf(use);
      const at = localPoint(use, { x: e.clientX, y: e.clientY });
      if (!doc || !at) return;
      const page = doc.scrollingElement?.clientHeight ?? 0;
      scrollBy(doc, at.local, wheelPixels(e, page));
    };
    el.addEventListener("wheel", onWheel, { passive: false });
    return () => el.removeEventListener("wheel", onWheel);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the wheel listener is added once; it reads the player through live and the refs
  }, []);

  return { onPointerDown, onPointerMove, onPointerUp, onPointerCancel };
}
