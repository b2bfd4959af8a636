import { describe, expect, it } from "vitest";
import type { Rect } from "../geometry/viewport";
import { insideOf, layerModel, screenData, type ShownScreen } from "./links";
import { arrowPath, colourFor, drawOrder, focusOf, route, type Route } from "./routes";

const box = (x: number, y: number, width: number, height: number): Rect => ({ x, y, width, height });

describe("link routes", () => {
  const cases: Array<[string, Rect, Rect, Route]> = [
    ["down onto the top, bend at half the gap", box(0, 0, 100, 40), box(0, 200, 300, 400),
      { start: { x: 50, y: 40 }, end: { x: 50, y: 200 }, c1: { x: 50, y: 120 }, c2: { x: 50, y: 120 }, heading: "down" }],
    ["up onto the bottom, end clamped inside the inset", box(290, 500, 20, 20), box(0, 0, 300, 100),
      { start: { x: 300, y: 500 }, end: { x: 284, y: 100 }, c1: { x: 300, y: 300 }, c2: { x: 284, y: 300 }, heading: "up" }],
    ["down onto a narrow box, inset half its width", box(0, 0, 10, 10), box(0, 100, 20, 20),
      { start: { x: 5, y: 10 }, end: { x: 10, y: 100 }, c1: { x: 5, y: 55 }, c2: { x: 10, y: 55 }, heading: "down" }],
    ["right onto the left edge", box(0, 0, 100, 100), box(300, 0, 200, 800),
      { start: { x: 100, y: 50 }, end: { x: 300, y: 50 }, c1: { x: 200, y: 50 }, c2: { x: 200, y: 50 }, heading: "right" }],
    ["left onto the right edge, end clamped into the top span", box(600, 900, 100, 100), box(0, 0, 200, 100),
      { start: { x: 600, y: 950 }, end: { x: 200, y: 16 }, c1: { x: 400, y: 950 }, c2: { x: 400, y: 16 }, heading: "left" }],
    ["a short hop bends at least 40", box(0, 0, 100, 100), box(120, 0, 100, 100),
      { start: { x: 100, y: 50 }, end: { x: 120, y: 16 }, c1: { x: 140, y: 50 }, c2: { x: 80, y: 16 }, heading: "right" }],
  ];
  it.each(cases)("%s", (_, a, b, expected) => {
    expect(route(a, b)).toEqual(expected);
  });

  it("draws the arrowhead 7 long and 7/1.6 to each side", () => {
    expect(arrowPath({ x: 50, y: 200 }, "down")).toBe("M50 200 L45.63 193 L54.38 193 Z");
    expect(arrowPath({ x: 0, y: 0 }, "left")).toBe("M0 0 L7 -4.37 L7 4.38 Z");
  });

  it("colours by the destination's place among the shown screens, modulo 8", () => {
    const order = ["a", "b", "c", "d", "e", "f", "g", "h", "i"];
    expect([colourFor("a", order), colourFor("b", order), colourFor("h", order), colourFor("i", order), colourFor("z", order)])
      .toEqual(["#8B5CF6", "#3B82F6", "#EF4444", "#8B5CF6", "#8A8A90"]);
  });

  it("focuses links on the selection and keeps one link per route, mine drawn last", () => {
    const inside = (id: string, of: string) => id === of || id.startsWith(of + "/") || (of === "s1" && id === "h1");
    expect(focusOf("h1", "s2", [], inside)).toBe("idle");
    expect(focusOf("h1", "s2", ["s2"], inside)).toBe("mine");
    expect(focusOf("h1", "s2", ["s1"], inside)).toBe("mine");
    expect(focusOf("h1", "s2", ["s3"], inside)).toBe("faded");
    const drawn = drawOrder([
      { path: "A", focus: "mine" as const, n: 1 }, { path: "B", focus: "faded" as const, n: 2 },
      { path: "A", focus: "faded" as const, n: 3 }, { path: "C", focus: "idle" as const, n: 4 },
    ]);
    expect(drawn.map((l) => l.n)).toEqual([2, 4, 1]);
  });
});

describe("the link layer's drawing", () => {
  const nav = (destination: string) => ({ trigger: "click", action: "navigate", destination });
  const screens: ShownScreen[] = [
    { id: "s1", component: false, box: box(0, 0, 390, 2000),
      data: screenData({ flowStart: "Flow 1", hotspots: [{ id: "h1", box: box(10, 10, 100, 40), reactions: [nav("s2"), { trigger: "click", action: "back" }] }] }) },
    { id: "s2", component: false, box: box(500, 0, 390, 800),
      data: screenData({ afterDelay: { id: "s2", reaction: { trigger: "after-delay", action: "back", delay: 1500 } } }) },
    { id: "c", component: true, box: box(1000, 0, 200, 200),
      data: screenData({ hotspots: [{ id: "c/b", box: box(1010, 10, 50, 50), reactions: [nav("s1")] }] }) },
  ];
  const inside = (id: string, of: string) => id === of || id.startsWith(of + "/") || (of === "s1" && id === "h1");
  const model = (selection: string[], zoom = 1, dragged: { hotspot: string; destination: string } | null = null) =>
    layerModel({ screens, selection, hovered: null, zoom, inside, dragged });

  it("draws idle links of the shown screens with badges and the fold line", () => {
    const m = model([]);
    expect(m.order).toEqual(["s1", "s2"]);
    expect(m.links.map((l) => [l.hotspot, l.destination, l.colour, l.focus, l.opacity, l.width]))
      .toEqual([["h1", "s2", "#3B82F6", "idle", 0.5, 1.25]]);
    expect(m.links[0].dot).toEqual({ x: 110, y: 30 });
    expect(m.delays).toEqual([{ screen: "s2", text: "⏱ 1.5s · Back", x: 890, y: 0, colour: "#8A8A90", route: null }]);
    expect(m.actions).toEqual([{ id: "h1", text: "Back", x: 110, y: 50 }]);
    expect(m.flows).toEqual([{ screen: "s1", name: "Flow 1", x: 0, y: 0 }]);
    expect(m.folds).toEqual([{ screen: "s1", x1: 0, x2: 390, y: 844, label: "844" }]);
    expect(m.outlines).toEqual([]);
  });

  it("shows a component's links while it holds the selection, and scales with the zoom", () => {
    const m = model(["c/b"], 0.5);
    expect(m.links.map((l) => [l.hotspot, l.focus, l.colour])).toEqual([["h1", "faded", "#3B82F6"], ["c/b", "mine", "#8B5CF6"]]);
    expect(m.folds[0].y).toBe(422);
    expect(m.outlines).toEqual([{ id: "c/b", rect: box(505, 5, 25, 25), colour: "#8B5CF6", width: 2 }]);
  });

  it("outlines the selected screen's hotspots and leaves out the dragged link", () => {
    const m = model(["s1"], 1, { hotspot: "h1", destination: "s2" });
    expect(m.links).toEqual([]);
    expect(m.outlines).toEqual([{ id: "h1", rect: box(10, 10, 100, 40), colour: "#3B82F6", width: 2 }]);
  });

  it("puts an after-delay to another screen at the start of its dashed route", () => {
    const timed: ShownScreen[] = [
      { ...screens[0], data: screenData({ afterDelay: { reaction: { trigger: "after-delay", action: "navigate", destination: "s2" } } }) },
      screens[1],
    ];
    const m = layerModel({ screens: timed, selection: [], hovered: null, zoom: 1, inside });
    expect(m.delays[0]).toMatchObject({ screen: "s1", text: "⏱ 0.8s", x: 390, y: 1000, colour: "#3B82F6" });
    expect(m.delays[0].route?.path).toMatch(/^M390 1000 C/);
  });
});

describe("inside the selection", () => {
  const ix = { parent: new Map<string, string | null>([["s1", null], ["card", "s1"], ["btn", "card"], ["inst", "s1"]]) };
  it.each([
    ["btn", "btn", true], ["btn", "card", true], ["btn", "s1", true], ["card", "btn", false],
    ["inst/x/y", "inst", true], ["inst/x/y", "inst/x", true], ["inst/x/y", "s1", true], ["inst/x", "inst/z", false], ["inst", "inst/x", false],
  ])("%s inside %s: %s", (id, of, expected) => {
    expect(insideOf(ix, id, of)).toBe(expected);
  });
});
