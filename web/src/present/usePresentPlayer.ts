// The player's state and what it does: the moves through the screens, what the stage holds, the
// scroll a screen takes on arrival, the after-delay timer, hints, keys, the pointer and fullscreen.
import { useCallback, useEffect, useLayoutEffect, useMemo, useReducer, useRef, useState } from "react";
import type { Size } from "../geometry/viewport";
import { flowsOf, startIndex, type Reaction } from "./model";
import { initialPlayer, playerReducer, step, type PlayerState } from "./player";
import { layoutScreen, type ScreenLayout } from "./layout";
import { readOptions, writeOptions, type PresentOptions } from "./options";
import type { KeyCommand } from "./input";
import { frameDoc, markPlay, readScroll, writeScroll } from "./frames";
import { usePresentFullscreen, type FullscreenControl } from "./fullscreen";
import { backdropsOf, nearbyScreens, slotsInPage, usesOf, type Use } from "./stageSlots";
import { usePlayerMotion } from "./usePlayerMotion";
import { useHotspotHints } from "./useHotspotHints";
import { usePlayerKeys } from "./usePlayerKeys";
import { usePlayerPointer } from "./usePlayerPointer";
import { useFullscreenIdle } from "./useFullscreenIdle";
import type { PresentPlayerProps } from "./PresentPlayer";

// The latest of everything, for listeners that live longer than one render.
export interface LivePlayer {
  state: PlayerState;
  base: number | null;
  active: number | null;
  activeUse: Use | undefined;
  baseUse: Use | undefined;
  layout: ScreenLayout | null;
  screens: PresentPlayerProps["screens"];
  indexOf: Map<string, number>;
  deck: boolean;
  first: number | null;
  count: number;
  fs: FullscreenControl;
  onClose(): void;
}

export function usePresentPlayer({ screens, start, deck, device, onClose }: PresentPlayerProps) {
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
    // eslint-disable-next-line react-hooks/exhaustive-deps -- layout is a new object on each render; its scale and screen size are what the uses depend on
    [screens, base, state.overlays, state.motion, layout?.scale, layout?.screen.width, layout?.screen.height],
  );
  const activeUse = top ? uses.filter((u) => u.role === "overlay").at(-1) : uses.find((u) => u.role === "screen");
  const baseUse = uses.find((u) => u.role === "screen");

  const ready = useMemo(
    () => nearbyScreens({ screens, base, active, indexOf, count, deck, first, uses }),
    [screens, base, active, indexOf, count, deck, first, uses],
  );
  const slotList = useMemo(() => slotsInPage(uses, ready, screens, layout?.scale), [uses, ready, screens, layout?.scale]);

  const slotRef = useCallback((key: string, el: HTMLDivElement | null) => {
    if (el) slots.current.set(key, el);
    else slots.current.delete(key);
  }, []);

  const live = useRef<LivePlayer>({ state, base, active, activeUse, baseUse, layout, screens, indexOf, deck, first, count, fs, onClose });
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
  const { flash, flashHints } = useHotspotHints(live, docOf);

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
  usePlayerMotion({ state, dispatch, uses, layout, screens, slots, stageRef });

  // ---- arrival: the scroll position to take, hints, the after-delay timer
  const pendingRestore = useRef<{ key: string; visit: number } | null>(null);
  useLayoutEffect(() => {
    if (!state.restore || !baseUse) return;
    const doc = docOf(baseUse);
    if (doc) writeScroll(doc, state.restore);
    else pendingRestore.current = { key: baseUse.key, visit: state.visit };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the scroll position is taken once per visit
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
    // eslint-disable-next-line react-hooks/exhaustive-deps -- hints flash on arrival and when the shown screen's render changes, not on each new flashHints
  }, [hintsOn, state.visit, state.motion === null, active, screens[active ?? 0]?.render]);

  const delayed = active !== null ? screens[active]?.render?.afterDelay ?? null : null;
  useEffect(() => {
    if (!delayed || active === null) return;
    const from = active;
    const timer = setTimeout(() => run(delayed, from), delayed.delay);
    return () => clearTimeout(timer);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the timer starts again per visit or screen, not on each new run
  }, [state.visit, active, delayed]);

  // ---- keys: the player's own, and none of the editor's while it plays
  usePlayerKeys(rootRef, () => live.current.deck, command);

  // ---- pointer: clicks on hotspots, drags and wheels that scroll, the hand over hotspots
  const pointer = usePlayerPointer({ live, slots, stageRef, docOf, dispatch, run, stepTo, flashHints });

  // ---- fullscreen idling
  const idle = useFullscreenIdle(fs.on, rootRef);

  const setRoot = useCallback((el: HTMLDivElement | null) => {
    rootRef.current = el;
    setRootEl(el);
  }, []);
  const jumpTo = (i: number) => {
    dispatch({ type: "jump", to: i });
    rootRef.current?.focus();
  };
  const back = () => dispatch({ type: "back" });

  return {
    setRoot, rootEl, stageRef, areaRef, slotRef,
    state, options, setOptions, fs, idle, flash,
    count, base, baseScreen, layout, flows, slotList,
    backdrops: backdropsOf(state.overlays, state.motion),
    atStart: base !== null && deck && base === 0,
    atEnd: base !== null && deck && base === count - 1,
    stepTo, restart, jumpTo, back, pointer,
  };
}
