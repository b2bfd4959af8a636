// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import type { Rect } from "../geometry/viewport";
import type { Hotspot, Reaction, Screen, ScreenRender } from "./model";
import type { Motion, OpenOverlay } from "./player";
import type { ScreenLayout } from "./layout";
import { backdropsOf, hintRect, inside, nearbyScreens, slotsInPage, usesOf, type Use } from "./stageSlots";

// Boxes at most half as tall as wide show whole on every device, so shown size = box size.
const reaction = (destination: string, trigger: Reaction["trigger"] = "click"): Reaction => ({
  trigger, action: "navigate", destination, delay: 800, transition: "dissolve", duration: 300, position: "center", dim: true, closeOnOutside: true,
});
const render = (width: number, height: number, hotspots: Hotspot[] = [], afterDelay: Reaction | null = null): ScreenRender => ({
  html: "", box: { x: 0, y: 0, width, height }, boxes: new Map(), hotspots, afterDelay, flowStart: null, names: new Map(),
});
const screen = (id: string, r: ScreenRender | null = render(800, 400)): Screen => ({ id, name: id, render: r });
const layout = { scale: 0.5, screen: { x: 10, y: 20, width: 400, height: 200 } } as ScreenLayout;
const overlay = (index: number, o: Partial<OpenOverlay> = {}): OpenOverlay => ({
  index, position: "center", dim: true, closeOnOutside: true, transition: "dissolve", duration: 300, ...o,
});
const brief = (uses: Use[]) => uses.map((u) => [u.key, u.role, u.z]);

describe("slots on stage", () => {
  const screens = [screen("a"), screen("b"), screen("pop", render(200, 100)), screen("bare", null)];

  it("stacks the screen, the leaving screen and the overlays, placing overlays by position", () => {
    const motion: Motion = { kind: "screen", from: 1, transition: "dissolve", duration: 300 };
    const uses = usesOf(screens, 0, [overlay(2, { position: "bottom" }), overlay(2)], motion, layout);
    expect(brief(uses)).toEqual([["a", "screen", 2], ["b", "leaving", 1], ["pop", "overlay", 12], ["pop#2", "overlay", 15]]);
    expect(uses[0].place).toEqual({ x: 0, y: 0, width: 400, height: 200 });
    expect(uses[1].place).toEqual({ x: 0, y: 0, width: 400, height: 200 });
    expect(uses[2].place).toEqual({ x: 150, y: 150, width: 100, height: 50 });
    expect(uses[3].place).toEqual({ x: 150, y: 75, width: 100, height: 50 });
  });

  it.each([
    ["a closing overlay stays on top as closing", [overlay(1)], { kind: "close", overlay: overlay(2), transition: "dissolve", duration: 300 } as Motion,
      [["a", "screen", 2], ["b", "overlay", 12], ["pop", "closing", 15]]],
    ["a screen motion from the base itself leaves nothing", [], { kind: "screen", from: 0, transition: "dissolve", duration: 300 } as Motion,
      [["a", "screen", 2]]],
    ["an overlay without a render is left out", [overlay(3)], null, [["a", "screen", 2]]],
  ])("%s", (_, overlays, motion, expected) => {
    expect(brief(usesOf(screens, 0, overlays, motion, layout))).toEqual(expected);
  });
});

describe("screens kept loaded", () => {
  const screens = [
    screen("a", render(800, 400, [{ id: "h", box: { x: 0, y: 0, width: 10, height: 10 }, reactions: [reaction("d"), reaction("gone")] }], reaction("e", "after-delay"))),
    screen("b"), screen("c"), screen("d"), screen("e"), screen("f"),
  ];
  const indexOf = new Map(screens.map((s, i) => [s.id, i]));
  const on = (index: number): Use => ({ key: screens[index].id, index, role: "screen", place: { x: 0, y: 0, width: 1, height: 1 }, z: 2 });
  const near = (base: number | null, deck: boolean, first: number | null, uses: Use[], active = base) =>
    [...nearbyScreens({ screens, base, active, indexOf, count: screens.length, deck, first, uses })].sort();

  it.each([
    ["hotspot and timer targets and both neighbours, wrapping", 0, false, 0, [0], [1, 3, 4, 5]],
    ["in a deck the first screen has no previous one", 0, true, 0, [0], [1, 3, 4]],
    ["the start screen stays loaded", 2, false, 0, [2], [0, 1, 3]],
    ["nothing already on stage", 0, false, 0, [0, 1, 3], [4, 5]],
    ["nothing before the start is known", null, false, null, [], []],
  ])("%s", (_, base, deck, first, onStage, expected) => {
    expect(near(base, deck, first, onStage.map(on))).toEqual(expected);
  });

  it("follows the hotspots of the overlay on top, and the neighbours of the screen under it", () => {
    expect(near(2, false, null, [on(2)], 0)).toEqual([1, 3, 4]);
  });
});

describe("slots in the page", () => {
  it("adds ready screens hidden at their scaled size, in page order, skipping those on stage or unrendered", () => {
    const screens = [screen("a"), screen("b", render(400, 200)), screen("c"), screen("bare", null)];
    const uses: Use[] = [
      { key: "c", index: 2, role: "screen", place: { x: 0, y: 0, width: 400, height: 200 }, z: 2 },
      { key: "c#2", index: 2, role: "overlay", place: { x: 0, y: 0, width: 400, height: 200 }, z: 12 },
      { key: "a", index: 0, role: "overlay", place: { x: 0, y: 0, width: 400, height: 200 }, z: 15 },
    ];
    const list = slotsInPage(uses, new Set([1, 2, 3]), screens, 0.5);
    expect(list.map((s) => [s.key, s.role])).toEqual([["a", "overlay"], ["b", "ready"], ["c", "screen"], ["c#2", "overlay"]]);
    expect(list[1]).toMatchObject({ z: 0, place: { x: 0, y: 0, width: 200, height: 100 } });
    expect(slotsInPage([], new Set([1]), screens, undefined)[0].place).toEqual({ x: 0, y: 0, width: 0, height: 0 });
  });
});

describe("backdrops and hints", () => {
  it("dims and catches under each overlay; a closing one keeps its dim but catches nothing", () => {
    const motion: Motion = { kind: "close", overlay: overlay(3, { closeOnOutside: true }), transition: "dissolve", duration: 300 };
    expect(backdropsOf([overlay(1, { dim: false }), overlay(2, { closeOnOutside: false })], motion)).toEqual([
      { level: 0, dim: false, closing: false, catcher: true },
      { level: 1, dim: true, closing: false, catcher: false },
      { level: 2, dim: true, closing: true, catcher: false },
    ]);
    expect(backdropsOf([overlay(1)], { kind: "open", transition: "dissolve", duration: 300 })).toEqual([
      { level: 0, dim: true, closing: false, catcher: true },
    ]);
  });

  const hotspot: Hotspot = { id: "h", box: { x: 150, y: 260, width: 40, height: 20 }, reactions: [] };
  const screenBox: Rect = { x: 100, y: 200, width: 800, height: 400 };
  const place: Rect = { x: 5, y: 7, width: 400, height: 200 };
  it.each([
    ["from the render, less the scroll", null, { x: 5 + 25 * 0.5, y: 7 + 20 * 0.5, width: 20, height: 10 }],
    ["from the element's own box when the document shows it", { left: 30, top: 50, width: 60, height: 8 } as DOMRect, { x: 20, y: 32, width: 30, height: 4 }],
  ])("a hint's box %s", (_, shown, expected) => {
    expect(hintRect(hotspot, screenBox, { x: 25, y: 40 }, shown, place, 0.5)).toEqual(expected);
  });

  it.each([
    [{ x: 10, y: 20, width: 30, height: 40 }, { x: 40, y: 60 }, true],
    [{ x: 10, y: 20, width: 30, height: 40 }, { x: 41, y: 30 }, false],
    [{ left: 10, top: 20, width: 30, height: 40 } as DOMRect, { x: 10, y: 19 }, false],
    [{ left: 10, top: 20, width: 30, height: 40 } as DOMRect, { x: 10, y: 20 }, true],
  ])("%j holds %j: %s", (r, p, within) => {
    expect(inside(r, p)).toBe(within);
  });
});
