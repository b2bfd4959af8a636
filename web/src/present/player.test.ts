import { describe, expect, it } from "vitest";
import { initialPlayer, playerReducer, reverseTransition, step, type Move, type PlayerState } from "./player";
import type { Transition } from "./model";

const run = (moves: Move[], from: PlayerState = initialPlayer(0)): PlayerState => moves.reduce(playerReducer, from);
const nav = (from: number, to: number, transition: Transition = "dissolve", duration = 300, scroll = { x: 0, y: 0 }): Move => ({
  type: "navigate", from, to, transition, duration, scroll,
});
const overlay = (from: number, to: number, transition: Transition = "dissolve", duration = 300): Move => ({
  type: "overlay", from, to, settings: { position: "center", dim: true, closeOnOutside: true, transition, duration },
});

describe("player moves", () => {
  it("back after opening an overlay closes it, with the reversed transition", () => {
    const s = run([overlay(0, 2, "slide-up", 250), { type: "settled" }, { type: "back" }]);
    expect(s.index).toBe(0);
    expect(s.overlays).toEqual([]);
    expect(s.history).toEqual([]);
    expect(s.motion).toMatchObject({ kind: "close", transition: "slide-down", duration: 250, overlay: { index: 2 } });
  });

  it("back after a slide-left navigate returns with slide-right and the scroll position it left", () => {
    const s = run([nav(0, 1, "slide-left", 300, { x: 0, y: 420 }), { type: "settled" }, { type: "back" }]);
    expect(s.index).toBe(0);
    expect(s.history).toEqual([]);
    expect(s.motion).toEqual({ kind: "screen", from: 1, transition: "slide-right", duration: 300 });
    expect(s.restore).toEqual({ x: 0, y: 420 });
  });

  it("a navigate to the current screen with an overlay open only closes the overlay", () => {
    const before = run([nav(0, 1), overlay(1, 3)]);
    const s = playerReducer(before, nav(1, 1));
    expect(s.index).toBe(1);
    expect(s.overlays).toEqual([]);
    expect(s.history).toEqual([{ kind: "navigate", index: 0, transition: "dissolve", duration: 300, scroll: { x: 0, y: 0 } }]);
    expect(s.visit).toBe(before.visit + 1);
    // Without an overlay nothing happens at all.
    const plain = run([nav(0, 1)]);
    expect(playerReducer(plain, nav(1, 1))).toBe(plain);
  });

  it("a navigate drops the overlay entries, clears the overlays and starts at the top", () => {
    const s = run([overlay(0, 2), overlay(2, 3), nav(0, 1, "push-left", 400, { x: 5, y: 6 })]);
    expect(s.overlays).toEqual([]);
    expect(s.history).toEqual([{ kind: "navigate", index: 0, transition: "push-left", duration: 400, scroll: { x: 5, y: 6 } }]);
    expect(s.motion).toEqual({ kind: "screen", from: 0, transition: "push-left", duration: 400 });
    expect(s.restore).toEqual({ x: 0, y: 0 });
  });

  it("close pops the top overlay and its history entry; an overlay onto its own screen is ignored", () => {
    const two = run([overlay(0, 2), overlay(2, 3)]);
    expect(playerReducer(two, overlay(3, 3))).toBe(two);
    const s = playerReducer(two, { type: "close" });
    expect(s.overlays.map((o) => o.index)).toEqual([2]);
    expect(s.history).toEqual([{ kind: "overlay", transition: "dissolve", duration: 300 }]);
    const none = run([{ type: "close" }]);
    expect(none).toEqual(initialPlayer(0));
  });

  it("jump clears history and overlays; back without history does nothing", () => {
    const s = run([nav(0, 1), overlay(1, 2), { type: "jump", to: 3 }]);
    expect(s).toMatchObject({ index: 3, overlays: [], history: [], motion: null });
    expect(playerReducer(s, { type: "back" })).toBe(s);
  });

  it.each<[Transition, number, boolean]>([
    ["instant", 0, false],
    ["dissolve", 0, false],
    ["dissolve", 300, true],
    ["smart", 1, true],
  ])("a %s move of %i ms has a motion: %s", (transition, duration, moving) => {
    expect(run([nav(0, 1, transition, duration)]).motion !== null).toBe(moving);
    expect(run([overlay(0, 1, transition, duration)]).motion !== null).toBe(moving);
  });

  it("every move but settling is a new visit", () => {
    const s = run([nav(0, 1), { type: "settled" }, overlay(1, 2), { type: "close" }, { type: "back" }, { type: "jump", to: 0 }]);
    expect(s.visit).toBe(5);
  });

  it.each<[Transition, Transition]>([
    ["slide-left", "slide-right"], ["slide-right", "slide-left"], ["slide-up", "slide-down"], ["slide-down", "slide-up"],
    ["push-left", "push-right"], ["push-right", "push-left"], ["dissolve", "dissolve"], ["smart", "smart"], ["instant", "instant"],
  ])("%s reverses to %s", (t, want) => {
    expect(reverseTransition(t)).toBe(want);
  });
});

describe("stepping through screens", () => {
  it.each([
    { index: 0, count: 3, dir: 1, deck: false, want: 1 },
    { index: 2, count: 3, dir: 1, deck: false, want: 0 },
    { index: 0, count: 3, dir: -1, deck: false, want: 2 },
    { index: 2, count: 3, dir: 1, deck: true, want: null },
    { index: 0, count: 3, dir: -1, deck: true, want: null },
    { index: 1, count: 3, dir: -1, deck: true, want: 0 },
    { index: 0, count: 1, dir: 1, deck: false, want: null },
  ] as const)("from $index of $count by $dir (deck $deck) goes to $want", ({ index, count, dir, deck, want }) => {
    expect(step(index, count, dir, deck)).toBe(want);
  });
});
