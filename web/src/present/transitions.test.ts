import { describe, expect, it } from "vitest";
import { smartPlan, smartStart, transitionFrames, type SmartSide } from "./transitions";
import type { Transition } from "./model";

const size = { width: 400, height: 300 };

describe("transition keyframes", () => {
  it.each<[Transition, string | null, string | null]>([
    ["slide-left", "translate(400px, 0px)", null],
    ["slide-right", "translate(-400px, 0px)", null],
    ["slide-up", "translate(0px, 300px)", null],
    ["slide-down", "translate(0px, -300px)", null],
    ["push-left", "translate(400px, 0px)", "translate(-400px, 0px)"],
    ["push-right", "translate(-400px, 0px)", "translate(400px, 0px)"],
  ])("%s enters from %s; the leaving screen goes to %s", (t, enter, leave) => {
    const f = transitionFrames(t, size);
    expect(f.enter?.[0].transform).toBe(enter);
    expect(f.enter?.[1].transform).toBe("translate(0px, 0px)");
    expect(f.leave?.[1].transform ?? null).toBe(leave);
  });

  it.each<Transition>(["dissolve", "smart"])("%s fades the entering element in", (t) => {
    expect(transitionFrames(t, size)).toEqual({ enter: [{ opacity: 0 }, { opacity: 1 }], leave: null });
  });

  it("instant has no keyframes", () => {
    expect(transitionFrames("instant", size)).toEqual({ enter: null, leave: null });
  });
});

const side = (box: [number, number], layers: Record<string, { path: string; box: [number, number, number, number] }>): SmartSide => ({
  box: { x: box[0], y: box[1], width: 400, height: 800 },
  boxes: new Map(Object.entries(layers).map(([id, l]) => [id, { x: l.box[0], y: l.box[1], width: l.box[2], height: l.box[3] }])),
  names: new Map(Object.entries(layers).map(([id, l]) => [id, l.path])),
});

describe("smart animate", () => {
  // Two screens 1000 apart on the canvas: the card moves down 100 inside the screen; its title
  // keeps its place inside the card; the icon shrinks; the badge is new; the old footer is gone.
  const from = side([0, 0], {
    card: { path: "Card", box: [20, 100, 360, 200] },
    title: { path: "Card/Title", box: [40, 120, 200, 30] },
    icon: { path: "Card/Icon", box: [300, 120, 40, 40] },
    footer: { path: "Footer", box: [0, 700, 400, 100] },
  });
  const to = side([1000, 0], {
    card2: { path: "Card", box: [1020, 200, 360, 200] },
    title2: { path: "Card/Title", box: [1040, 220, 200, 30] },
    icon2: { path: "Card/Icon", box: [1300, 220, 20, 20] },
    badge: { path: "Card/Badge", box: [1040, 260, 60, 20] },
    sheet: { path: "Sheet", box: [1000, 500, 400, 300] },
    sheetText: { path: "Sheet/Text", box: [1020, 520, 100, 20] },
  });
  const plan = smartPlan(from, to);

  it("moves matched elements from their old place relative to their nearest matched ancestor", () => {
    expect(plan.moves).toEqual([
      { id: "card2", dx: 0, dy: -100, sx: 1, sy: 1 },
      { id: "icon2", dx: 0, dy: 0, sx: 2, sy: 2 },
    ]);
  });

  it("fades in new elements whose ancestors all matched, and only those", () => {
    expect(plan.fades).toEqual(["badge", "sheet"]);
  });

  it("nothing matches between unrelated screens", () => {
    expect(smartPlan(from, side([0, 0], { x: { path: "Other", box: [0, 0, 10, 10] } }))).toEqual({ moves: [], fades: ["x"] });
  });

  it("scales about the top-left corner whatever the element's origin", () => {
    // Origin at the centre of a 20 × 20 box, scaling by 2: the top-left stays where translate puts it.
    expect(smartStart({ id: "i", dx: 5, dy: 0, sx: 2, sy: 2 }, 10, 10)).toBe("translate(15px, 10px) scale(2, 2)");
  });
});
