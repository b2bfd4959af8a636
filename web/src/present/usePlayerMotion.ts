// The transition of each step: the entering and leaving screens, an overlay opening or closing,
// or a smart move inside the entering screen's document. The player settles once it has played.
import { useLayoutEffect, type Dispatch, type RefObject } from "react";
import { prefersReducedMotion } from "../canvas/activity/motion";
import type { Screen } from "./model";
import type { Move, PlayerState } from "./player";
import type { ScreenLayout } from "./layout";
import { transitionFrames, smartPlan } from "./transitions";
import { allFinished, play, playSmart } from "./animate";
import { frameDoc, markPlay } from "./frames";
import type { SlotRole } from "./ScreenSlot";
import type { Use } from "./stageSlots";

// How long a smart move waits for the entering document before it dissolves instead.
const smartWaitMs = 600;

export interface MotionStage {
  state: PlayerState;
  dispatch: Dispatch<Move>;
  uses: Use[];
  layout: ScreenLayout | null;
  screens: Screen[];
  slots: RefObject<Map<string, HTMLDivElement>>;
  stageRef: RefObject<HTMLDivElement | null>;
}

export function usePlayerMotion({ state, dispatch, uses, layout, screens, slots, stageRef }: MotionStage): void {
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
    // eslint-disable-next-line react-hooks/exhaustive-deps -- a motion plays once per step, with the uses and layout of that step
  }, [state.motion, state.visit]);
}
