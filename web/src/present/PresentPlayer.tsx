// The prototype player: plays a page's screens full-window, follows their hotspots with their
// transitions, and offers the bar, the side buttons and fullscreen.
import { useCallback, useEffect, useLayoutEffect, useMemo, useReducer, useRef, useState } from "react";
import type { Point, Rect, Size } from "../canvas/viewport";
import { escapeAttr } from "../canvas/frameRegistry";
import { prefersReducedMotion } from "../canvas/activity/motion";
import { flowsOf, startIndex, type Reaction, type Screen } from "./model";
import { initialPlayer, playerReducer, step, type Motion, type OpenOverlay } from "./player";
import { layoutScreen, overlayPlace, shownSize, stageColour, type DeviceOption, type ScreenLayout } from "./layout";
import { readOptions, writeOptions, type PresentOptions } from "./options";
import { transitionFrames, smartPlan } from "./transitions";
import { allFinished, play, playSmart } from "./animate";
import { hotspotAt, keyBelongsElsewhere, keyCommand, movedEnough, scrollBy, wheelPixels, type KeyCommand } from "./input";
import { frameDoc, markPlay, readScroll, writeScroll } from "./frames";
import { usePresentFullscreen } from "./fullscreen";
import { ScreenSlot, type SlotRole } from "./ScreenSlot";
import { DeviceChrome } from "./DeviceChrome";
import { PresentBar } from "./PresentBar";
import "./present.css";
import { Icon } from "../icons/Icon";

export interface PresentPlayerProps {
  docId: string;
  title: string;
  screens: Screen[];
  // The frame to start at; else the first flow's screen, else the first screen.
  start: string | null;
  // No reaction anywhere in the document: a slide deck that clicks and keys step through.
  deck: boolean;
  device: DeviceOption;
  // Absent while editing is paused.
  onDevice?: (device: DeviceOption) => void;
  pauseNote?: string | null;
  // False while the document is still being read: no screens yet is not "no frames".
  loaded?: boolean;
  onClose(): void;
}

const hintMs = 700;
const idleMs = 2000;
const smartWaitMs = 600;

interface Use {
  key: string;
  index: number;
  role: SlotRole;
  place: Rect;
  z: number;
}

const inside = (r: DOMRect | Rect, p: Point): boolean => {
  const x = "left" in r ? r.left : r.x;
  const y = "top" in r ? r.top : r.y;
  return p.x >= x && p.x <= x + r.width && p.y >= y && p.y <= y + r.height;
};

// The slots on stage, each with its place in the screen area (stage pixels) and its stacking.
function usesOf(screens: Screen[], base: number, overlays: OpenOverlay[], motion: Motion | null, layout: ScreenLayout): Use[] {
  const counts = new Map<string, number>();
  const keyOf = (index: number) => {
    const id = screens[index].id;
    const n = (counts.get(id) ?? 0) + 1;
    counts.set(id, n);
    return n === 1 ? id : `${id}#${n}`;
  };
  const sized = (index: number): Size | null => {
    const r = screens[index]?.render;
    if (!r) return null;
    const s = shownSize(r.box);
    return { width: s.width * layout.scale, height: s.height * layout.scale };
  };
  const area = { width: layout.screen.width, height: layout.screen.height };
  const out: Use[] = [];
  out.push({ key: keyOf(base), index: base, role: "screen", place: { x: 0, y: 0, ...area }, z: 2 });
  if (motion?.kind === "screen" && motion.from !== base && screens[motion.from]?.render) {
    const s = sized(motion.from)!;
    out.push({ key: keyOf(motion.from), index: motion.from, role: "leaving", place: { x: 0, y: 0, ...s }, z: 1 });
  }
  const stacked = motion?.kind === "close" ? [...overlays, motion.overlay] : overlays;
  stacked.forEach((o, i) => {
    const s = sized(o.index);
    if (!s) return;
    const closing = motion?.kind === "close" && i === stacked.length - 1;
    out.push({ key: keyOf(o.index), index: o.index, role: closing ? "closing" : "overlay", place: overlayPlace(area, s, o.position), z: 12 + 3 * i });
  });
  return out;
}

export function PresentPlayer({ docId, title, screens, start, deck, device, onDevice, pauseNote, loaded = true, onClose }: PresentPlayerProps) {
  const [state, dispatch] = useReducer(playerReducer, undefined, () => initialPlayer(null));
  const [options, setOptionsState] = useState<PresentOptions>(() => readOptions());
  const setOptions = (o: PresentOptions) => {
    setOptionsState(o);
    writeOptions(o);
  };
  const rootRef = useRef<HTMLDivElement | null>(null);
  const [rootEl, setRootEl] = useState<HTMLDivElement | null>(null);
  const stageRef = useRef<HTMLDivElement | null>(null);
  const [stage, setStage] = useState<Size>({ width: 0, height: 0 });
  const slots = useRef(new Map<string, HTMLDivElement>());
  const fs = usePresentFullscreen(rootRef);
  const [idle, setIdle] = useState(false);
  const [flash, setFlash] = useState<{ key: number; rects: Rect[] } | null>(null);

  const count = screens.length;
  const first = startIndex(screens, start);
  const base = state.index !== null && state.index < count ? state.index : first;
  const top = state.overlays[state.overlays.length - 1];
  const active = top && top.index < count ? top.index : base;
  const baseScreen = base !== null ? screens[base] : undefined;
  const layout = baseScreen?.render ? layoutScreen(stage, baseScreen.render.box, device, fs.on) : null;
  const flows = useMemo(() => flowsOf(screens), [screens]);
  const indexOf = useMemo(() => new Map(screens.map((s, i) => [s.id, i])), [screens]);

  const uses = useMemo(
    () => (layout && base !== null ? usesOf(screens, base, state.overlays, state.motion, layout) : []),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [screens, base, state.overlays, state.motion, layout?.scale, layout?.screen.width, layout?.screen.height],
  );
  const activeUse = top ? uses.filter((u) => u.role === "overlay").at(-1) : uses.find((u) => u.role === "screen");
  const baseUse = uses.find((u) => u.role === "screen");

  // Screens one step away stay loaded: where the active screen's hotspots and timer lead, and the
  // neighbours.
  const ready = useMemo(() => {
    const want = new Set<number>();
    if (base === null) return want;
    const r = screens[active ?? base]?.render;
    for (const h of r?.hotspots ?? []) for (const x of h.reactions) if (x.destination) want.add(indexOf.get(x.destination) ?? -1);
    if (r?.afterDelay?.destination) want.add(indexOf.get(r.afterDelay.destination) ?? -1);
    for (const d of [1, -1] as const) want.add(step(base, count, d, deck) ?? -1);
    if (first !== null) want.add(first);
    want.delete(-1);
    for (const u of uses) want.delete(u.index);
    return want;
  }, [screens, base, active, indexOf, count, deck, first, uses]);

  const slotList = useMemo(() => {
    const used = new Set(uses.map((u) => u.key));
    const list: (Use & { order: number })[] = uses.map((u) => ({ ...u, order: u.index + (u.key.includes("#") ? 0.5 : 0) }));
    for (const i of ready) {
      const key = screens[i].id;
      if (used.has(key) || !screens[i].render) continue;
      // Laid out and painted at its own size under everything, but not shown: turning it into the
      // screen costs no paint of its document.
      const shown = shownSize(screens[i].render!.box);
      const scale = layout?.scale ?? 0;
      const place = { x: 0, y: 0, width: shown.width * scale, height: shown.height * scale };
      list.push({ key, index: i, role: "ready", place, z: 0, order: i });
    }
    // A stable order keeps each frame where it is in the page, so none reloads when roles change.
    return list.sort((a, b) => a.order - b.order || a.key.localeCompare(b.key));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [uses, ready, screens, layout?.scale]);

  const slotRef = useCallback((key: string, el: HTMLDivElement | null) => {
    if (el) slots.current.set(key, el);
    else slots.current.delete(key);
  }, []);

  // The latest of everything, for listeners that live longer than one render.
  const live = useRef({ state, base, active, activeUse, baseUse, layout, screens, indexOf, deck, first, count, fs, onClose });
  live.current = { state, base, active, activeUse, baseUse, layout, screens, indexOf, deck, first, count, fs, onClose };

  const docOf = (use: Use | undefined): Document | null => {
    const doc = use ? frameDoc(slots.current.get(use.key)) : null;
    if (doc) markPlay(doc);
    return doc;
  };

  // ---- moves
  const currentScroll = () => readScroll(docOf(live.current.baseUse));
  const run = (r: Reaction, from: number) => {
    const { base: at, indexOf: ix } = live.current;
    if (at === null) return;
    if (r.action === "back") return dispatch({ type: "back" });
    if (r.action === "close") return dispatch({ type: "close" });
    const to = r.destination ? ix.get(r.destination) : undefined;
    if (to === undefined) return;
    if (r.action === "navigate") {
      dispatch({ type: "navigate", from: at, to, transition: r.transition, duration: r.duration, scroll: currentScroll() });
    } else {
      dispatch({
        type: "overlay", from, to,
        settings: { position: r.position, dim: r.dim, closeOnOutside: r.closeOnOutside, transition: r.transition, duration: r.duration },
      });
    }
  };
  const stepTo = (dir: 1 | -1) => {
    const { base: at, count: n, deck: d } = live.current;
    if (at === null) return;
    const to = step(at, n, dir, d);
    if (to === null) return;
    dispatch({ type: "navigate", from: at, to, transition: "instant", duration: 0, scroll: currentScroll() });
  };
  const restart = () => {
    const f = live.current.first;
    if (f !== null) dispatch({ type: "jump", to: f });
  };
  const command = (c: KeyCommand) => {
    switch (c) {
      case "next":
        return stepTo(1);
      case "previous":
        return stepTo(-1);
      case "back":
        return dispatch({ type: "back" });
      case "restart":
        return restart();
      case "fullscreen":
        if (live.current.fs.available) live.current.fs.toggle();
        return;
      case "exit":
        if (live.current.fs.isOn()) live.current.fs.exit();
        else live.current.onClose();
        return;
    }
  };

  // ---- hotspot hints
  const flashTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const flashHints = () => {
    const { activeUse: use, screens: list, layout: l } = live.current;
    const render = use ? list[use.index]?.render : null;
    if (!use || !render || !l || render.hotspots.length === 0) return;
    const doc = docOf(use);
    const scroll = readScroll(doc);
    const rects = render.hotspots.map((h) => {
      let r: Rect = { x: h.box.x - render.box.x - scroll.x, y: h.box.y - render.box.y - scroll.y, width: h.box.width, height: h.box.height };
      const el = doc?.querySelector(`[data-pid="${escapeAttr(h.id)}"]`);
      if (el) {
        const b = el.getBoundingClientRect();
        r = { x: b.left, y: b.top, width: b.width, height: b.height };
      }
      return { x: use.place.x + r.x * l.scale, y: use.place.y + r.y * l.scale, width: r.width * l.scale, height: r.height * l.scale };
    });
    if (flashTimer.current) clearTimeout(flashTimer.current);
    setFlash({ key: performance.now(), rects });
    flashTimer.current = setTimeout(() => setFlash(null), hintMs);
  };
  useEffect(() => () => {
    if (flashTimer.current) clearTimeout(flashTimer.current);
  }, []);

  // ---- stage size
  useLayoutEffect(() => {
    const el = stageRef.current;
    if (!el) return;
    const measure = () => setStage({ width: el.clientWidth, height: el.clientHeight });
    measure();
    const ro = new ResizeObserver(measure);
    ro.observe(el);
    return () => ro.disconnect();
  }, []);

  useEffect(() => {
    rootRef.current?.focus();
  }, []);

  // ---- transitions
  useLayoutEffect(() => {
    const m = state.motion;
    if (!m) return;
    let over = false;
    const running: Animation[] = [];
    const settle = () => {
      if (!over) dispatch({ type: "settled" });
    };
    const finishWith = (list: Animation[]) => {
      running.push(...list);
      if (list.length === 0) return settle();
      void allFinished(list).then((done) => done && settle());
    };
    const all = uses;
    if (prefersReducedMotion() || !layout) {
      settle();
      return;
    }
    const slotOf = (role: SlotRole) => {
      const u = role === "overlay" ? all.filter((x) => x.role === "overlay").at(-1) : all.find((x) => x.role === role);
      return u ? { use: u, el: slots.current.get(u.key) } : null;
    };
    const sizeOf = (u: Use) => ({ width: u.place.width, height: u.place.height });
    const list: Animation[] = [];
    if (m.kind === "screen") {
      const entering = slotOf("screen");
      const leaving = slotOf("leaving");
      if (!entering?.el) return settle();
      if (m.transition === "smart") {
        const fromRender = screens[m.from]?.render;
        const toRender = screens[entering.use.index]?.render;
        const started = performance.now();
        const fallback = () => finishWith([play(entering.el, transitionFrames("dissolve", sizeOf(entering.use)).enter, m.duration)].filter((a): a is Animation => !!a));
        // The entering document may still be loading: wait for it, a short while at most.
        const attempt = () => {
          if (over) return;
          const doc = frameDoc(entering.el);
          if (!doc) {
            if (performance.now() - started < smartWaitMs) requestAnimationFrame(attempt);
            else fallback();
            return;
          }
          markPlay(doc);
          const plan = fromRender && toRender ? smartPlan(fromRender, toRender) : { moves: [], fades: [] };
          const anims = playSmart(doc, plan, m.duration);
          if (anims.length === 0) fallback();
          else finishWith(anims);
        };
        attempt();
      } else {
        const frames = transitionFrames(m.transition, sizeOf(entering.use));
        for (const a of [
          play(entering.el, frames.enter, m.duration),
          leaving ? play(leaving.el, frames.leave, m.duration) : null,
        ]) if (a) list.push(a);
        finishWith(list);
      }
    } else if (m.kind === "open") {
      const opening = slotOf("overlay");
      if (opening?.el) {
        const a = play(opening.el, transitionFrames(m.transition, sizeOf(opening.use)).enter, m.duration);
        if (a) list.push(a);
      }
      finishWith(list);
    } else {
      // The overlay leaves the way it came: its entering keyframes played backwards.
      const closing = slotOf("closing");
      if (closing?.el) {
        const a = play(closing.el, transitionFrames(m.overlay.transition, sizeOf(closing.use)).enter, m.duration, true);
        if (a) list.push(a);
        const dim = stageRef.current?.querySelector('[data-closing-dim]');
        const d = play(dim, [{ opacity: 0 }, { opacity: 1 }], m.duration, true);
        if (d) list.push(d);
      }
      finishWith(list);
    }
    return () => {
      over = true;
      for (const a of running) a.cancel();
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [state.motion, state.visit]);

  // ---- arrival: the scroll position to take, hints, the after-delay timer
  const pendingRestore = useRef<{ key: string; visit: number } | null>(null);
  useLayoutEffect(() => {
    if (!state.restore || !baseUse) return;
    const doc = docOf(baseUse);
    if (doc) writeScroll(doc, state.restore);
    else pendingRestore.current = { key: baseUse.key, visit: state.visit };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [state.visit]);

  // Frame documents get ready on their own time: mark them for play, and give a screen reached
  // before its document its scroll position.
  const onFrameLoad = useCallback((e: Event) => {
    const frame = e.target;
    if (!(frame instanceof HTMLIFrameElement)) return;
    const slot = frame.closest<HTMLElement>("[data-slot]");
    const doc = frameDoc(slot);
    if (!slot || !doc) return;
    markPlay(doc);
    const pending = pendingRestore.current;
    const { state: s } = live.current;
    if (pending && pending.key === slot.dataset.slot && pending.visit === s.visit && s.restore) {
      writeScroll(doc, s.restore);
      pendingRestore.current = null;
    }
  }, []);
  const areaRef = useCallback(
    (el: HTMLDivElement | null) => {
      el?.addEventListener("load", onFrameLoad, true);
    },
    [onFrameLoad],
  );

  const hintsOn = options.hints;
  useEffect(() => {
    if (!hintsOn || state.motion) return;
    const t = requestAnimationFrame(() => flashHints());
    return () => cancelAnimationFrame(t);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [hintsOn, state.visit, state.motion === null, active, screens[active ?? 0]?.render]);

  const delayed = active !== null ? screens[active]?.render?.afterDelay ?? null : null;
  useEffect(() => {
    if (!delayed || active === null) return;
    const from = active;
    const timer = setTimeout(() => run(delayed, from), delayed.delay);
    return () => clearTimeout(timer);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [state.visit, active, delayed]);

  // ---- keys: the player's own, and none of the editor's while it plays
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const root = rootRef.current;
      const mine = !!root && e.target instanceof Node && root.contains(e.target);
      if (mine && keyBelongsElsewhere(e.target)) return;
      const c = keyCommand(e, live.current.deck, e.target instanceof HTMLButtonElement);
      if (c) {
        e.preventDefault();
        e.stopPropagation();
        command(c);
        return;
      }
      if (!mine) e.stopPropagation();
    };
    // Keys inside the player reach its own controls, then stop before the editor's listeners.
    const fence = (e: Event) => {
      const root = rootRef.current;
      if (root && e.target instanceof Node && root.contains(e.target)) e.stopPropagation();
    };
    const quiet = (e: Event) => e.stopPropagation();
    window.addEventListener("keydown", onKey, true);
    document.addEventListener("keydown", fence);
    document.addEventListener("keyup", fence);
    for (const t of ["copy", "cut", "paste"]) window.addEventListener(t, quiet, true);
    return () => {
      window.removeEventListener("keydown", onKey, true);
      document.removeEventListener("keydown", fence);
      document.removeEventListener("keyup", fence);
      for (const t of ["copy", "cut", "paste"]) window.removeEventListener(t, quiet, true);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // ---- pointer: clicks on hotspots, drags and wheels that scroll, the hand over hotspots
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
  const onPointerDown = (e: React.PointerEvent) => {
    if (e.button !== 0 || (e.target as Element).closest("button,select,[role=menu]")) return;
    const at = localPoint(live.current.activeUse, { x: e.clientX, y: e.clientY });
    press.current = { id: e.pointerId, start: { x: e.clientX, y: e.clientY }, last: { x: e.clientX, y: e.clientY }, dragging: false, local: at?.local ?? null };
    (e.currentTarget as Element).setPointerCapture?.(e.pointerId);
  };
  const hoverFrame = useRef(0);
  const onPointerMove = (e: React.PointerEvent) => {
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
  const onPointerUp = (e: React.PointerEvent) => {
    const p = press.current;
    if (!p || p.id !== e.pointerId) return;
    press.current = null;
    if (!p.dragging) click({ x: e.clientX, y: e.clientY });
  };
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
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // ---- fullscreen idling: the bar, the side buttons and the pointer hide after a still while
  useEffect(() => {
    if (!fs.on) {
      setIdle(false);
      return;
    }
    let timer = setTimeout(() => setIdle(true), idleMs);
    const wake = () => {
      setIdle(false);
      clearTimeout(timer);
      timer = setTimeout(() => setIdle(true), idleMs);
    };
    const root = rootRef.current;
    root?.addEventListener("pointermove", wake);
    return () => {
      clearTimeout(timer);
      root?.removeEventListener("pointermove", wake);
    };
  }, [fs.on]);

  // ---- drawing
  const at = base;
  const atEnd = at !== null && deck && at === count - 1;
  const atStart = at !== null && deck && at === 0;
  const setRoot = useCallback((el: HTMLDivElement | null) => {
    rootRef.current = el;
    setRootEl(el);
  }, []);

  const layers: React.ReactNode[] = [];
  if (layout) {
    const stacked = state.motion?.kind === "close" ? [...state.overlays, state.motion.overlay] : state.overlays;
    stacked.forEach((o, i) => {
      const closing = state.motion?.kind === "close" && i === stacked.length - 1;
      if (o.dim) {
        layers.push(
          <div key={`dim-${i}`} className="present-dim" data-testid="present-dim" data-closing-dim={closing ? "" : undefined}
            style={{ zIndex: 10 + 3 * i }} />,
        );
      }
      if (o.closeOnOutside && !closing) {
        layers.push(<div key={`catch-${i}`} className="present-catcher" data-testid="present-catcher" style={{ zIndex: 11 + 3 * i }} />);
      }
    });
  }

  return (
    <div
      ref={setRoot}
      className="present"
      role="dialog"
      aria-label="Present"
      aria-modal="true"
      tabIndex={-1}
      data-testid="present"
      data-fullscreen={fs.on ? "" : undefined}
      data-idle={idle ? "" : undefined}
      data-background={options.background}
      style={{ background: stageColour(options.background, fs.on, layout?.kind ?? null) }}
    >
      <PresentBar
        title={title}
        flows={flows}
        position={at !== null && screens[at] ? { index: at, name: screens[at].name, count } : null}
        canGoBack={state.history.length > 0}
        fullscreen={{ on: fs.on, available: fs.available }}
        device={device}
        onDevice={onDevice}
        pauseNote={pauseNote}
        options={options}
        onOptions={setOptions}
        hidden={idle}
        menuContainer={rootEl}
        onFlow={(i) => {
          dispatch({ type: "jump", to: i });
          rootRef.current?.focus();
        }}
        onBack={() => dispatch({ type: "back" })}
        onRestart={restart}
        onFullscreen={() => fs.toggle()}
        onExit={onClose}
      />
      <div
        ref={stageRef}
        className="present-stage"
        data-testid="present-stage"
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={onPointerUp}
        onPointerCancel={() => (press.current = null)}
      >
        {count === 0 ? (
          loaded ? <p className="present-message">Nothing to present yet: this file has no frames.</p> : null
        ) : !layout ? (
          <p className="present-message">{`Rendering ${baseScreen?.name ?? ""}…`}</p>
        ) : (
          <>
            <DeviceChrome layout={layout} name={baseScreen!.name} bare={fs.on && layout.margin === 0} />
            <div
              ref={areaRef}
              className="present-screen"
              data-testid="present-screen"
              style={{
                left: layout.screen.x,
                top: layout.screen.y,
                width: layout.screen.width,
                height: layout.screen.height,
                borderRadius: layout.bar > 0 ? `0 0 ${layout.radius}px ${layout.radius}px` : layout.radius,
              }}
            >
              {slotList.map((u) => {
                const s = screens[u.index];
                return s.render ? (
                  <ScreenSlot key={u.key} docId={docId} slotKey={u.key} screenId={s.id} name={s.name} render={s.render}
                    role={u.role} place={u.place} scale={layout.scale} z={u.z} slotRef={slotRef} />
                ) : null;
              })}
              {layers}
              {flash ? (
                <div key={flash.key} className="present-hints" data-testid="present-hints">
                  {flash.rects.map((r, i) => (
                    <span key={i} className="present-hint" style={{ left: r.x, top: r.y, width: r.width, height: r.height }} />
                  ))}
                </div>
              ) : null}
            </div>
          </>
        )}
        <button type="button" className="present-side previous" aria-label="Previous frame" title="Previous frame"
          disabled={count < 2 || atStart} onClick={() => stepTo(-1)}><Icon name="chevron-left" size={20} /></button>
        <button type="button" className="present-side next" aria-label="Next frame" title="Next frame"
          disabled={count < 2 || atEnd} onClick={() => stepTo(1)}><Icon name="chevron-right" size={20} /></button>
      </div>
    </div>
  );
}
