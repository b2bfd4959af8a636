// The player's state and its moves. Pure: the view feeds it moves and draws what it holds.
import type { Point } from "../geometry/viewport";
import type { OverlayPosition, Transition } from "./model";

export interface OverlaySettings {
  position: OverlayPosition;
  dim: boolean;
  closeOnOutside: boolean;
  transition: Transition;
  duration: number;
}

export interface OpenOverlay extends OverlaySettings {
  index: number;
}

export type HistoryEntry =
  | { kind: "navigate"; index: number; transition: Transition; duration: number; scroll: Point }
  | { kind: "overlay"; transition: Transition; duration: number };

export type Motion =
  | { kind: "screen"; from: number; transition: Transition; duration: number }
  | { kind: "open"; transition: Transition; duration: number }
  | { kind: "close"; overlay: OpenOverlay; transition: Transition; duration: number };

export interface PlayerState {
  // The current screen; null stands for the start until the first move.
  index: number | null;
  overlays: OpenOverlay[];
  history: HistoryEntry[];
  motion: Motion | null;
  // Counts the moves, so that each arrival is a visit of its own (after-delay, hints).
  visit: number;
  // The scroll position the current screen takes on arrival; null leaves it as it is.
  restore: Point | null;
}

export type Move =
  | { type: "navigate"; from: number; to: number; transition: Transition; duration: number; scroll: Point }
  | { type: "overlay"; from: number; to: number; settings: OverlaySettings }
  | { type: "close" }
  | { type: "back" }
  | { type: "jump"; to: number }
  | { type: "settled" };

export const initialPlayer = (index: number | null = null): PlayerState => ({
  index,
  overlays: [],
  history: [],
  motion: null,
  visit: 0,
  restore: null,
});

const reversed: Partial<Record<Transition, Transition>> = {
  "slide-left": "slide-right",
  "slide-right": "slide-left",
  "slide-up": "slide-down",
  "slide-down": "slide-up",
  "push-left": "push-right",
  "push-right": "push-left",
};

export const reverseTransition = (t: Transition): Transition => reversed[t] ?? t;

// Only a transition that takes time becomes a motion.
export const animates = (transition: Transition, duration: number): boolean => transition !== "instant" && duration > 0;

const top = <T>(list: readonly T[]): T | undefined => list[list.length - 1];

function closeTop(s: PlayerState): PlayerState {
  const closing = top(s.overlays);
  if (!closing) return s;
  const last = top(s.history);
  return {
    ...s,
    overlays: s.overlays.slice(0, -1),
    history: last?.kind === "overlay" ? s.history.slice(0, -1) : s.history,
    motion: animates(closing.transition, closing.duration)
      ? { kind: "close", overlay: closing, transition: reverseTransition(closing.transition), duration: closing.duration }
      : null,
    visit: s.visit + 1,
    restore: null,
  };
}

export function playerReducer(s: PlayerState, m: Move): PlayerState {
  switch (m.type) {
    case "navigate": {
      if (m.to === m.from) {
        // Already there: only the overlays close; the way back stays.
        if (s.overlays.length === 0) return s;
        return {
          ...s,
          overlays: [],
          history: s.history.filter((h) => h.kind === "navigate"),
          motion: null,
          visit: s.visit + 1,
          restore: null,
        };
      }
      const history: HistoryEntry[] = [
        ...s.history.filter((h) => h.kind === "navigate"),
        { kind: "navigate", index: m.from, transition: m.transition, duration: m.duration, scroll: m.scroll },
      ];
      return {
        index: m.to,
        overlays: [],
        history,
        motion: animates(m.transition, m.duration)
          ? { kind: "screen", from: m.from, transition: m.transition, duration: m.duration }
          : null,
        visit: s.visit + 1,
        restore: { x: 0, y: 0 },
      };
    }
    case "overlay": {
      if (m.to === m.from) return s;
      const { transition, duration } = m.settings;
      return {
        ...s,
        overlays: [...s.overlays, { index: m.to, ...m.settings }],
        history: [...s.history, { kind: "overlay", transition, duration }],
        motion: animates(transition, duration) ? { kind: "open", transition, duration } : null,
        visit: s.visit + 1,
        restore: null,
      };
    }
    case "close":
      return closeTop(s);
    case "back": {
      const last = top(s.history);
      if (!last) return s;
      if (last.kind === "overlay") {
        // An overlay entry without its overlay only leaves the history.
        return s.overlays.length > 0 ? closeTop(s) : { ...s, history: s.history.slice(0, -1) };
      }
      const transition = reverseTransition(last.transition);
      const from = s.index;
      return {
        index: last.index,
        overlays: [],
        history: s.history.slice(0, -1),
        motion: from !== null && from !== last.index && animates(transition, last.duration)
          ? { kind: "screen", from, transition, duration: last.duration }
          : null,
        visit: s.visit + 1,
        restore: last.scroll,
      };
    }
    case "jump":
      return { index: m.to, overlays: [], history: [], motion: null, visit: s.visit + 1, restore: { x: 0, y: 0 } };
    case "settled":
      return s.motion ? { ...s, motion: null } : s;
  }
}

// The neighbour in a direction: wrapping around, except in a deck, where the ends stay put (null).
export function step(index: number, count: number, dir: 1 | -1, deck: boolean): number | null {
  if (count < 2) return null;
  const next = index + dir;
  if (next >= 0 && next < count) return next;
  return deck ? null : (next + count) % count;
}
