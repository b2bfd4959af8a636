import { describe, expect, it } from "vitest";
import { snapRect, spacingIndex } from "./snap";
import { dropTarget, insertionIndex, type DropQuery } from "./drop";
import { dropOps, moveByOps, reorderOps } from "./ops";

const R = (x: number, y: number, width: number, height: number) => ({ x, y, width, height });
type Rect = ReturnType<typeof R>;

describe("snapRect", () => {
  const none = spacingIndex([]);
  it.each([
    // [name, rect, targets, zoom, want dx, dy]
    ["left edge to a target's left within 5", R(103, 300, 50, 50), [R(100, 0, 80, 80)], 1, -3, 0],
    ["centre to a target's centre", R(118, 500, 40, 40), [R(100, 0, 80, 80)], 1, 2, 0],
    ["beyond 5 screen px nothing snaps", R(106, 300, 50, 50), [R(100, 0, 80, 80)], 1, 0, 0],
    ["threshold shrinks with zoom in", R(103, 300, 50, 50), [R(100, 0, 80, 80)], 2, 0, 0],
    ["threshold grows with zoom out", R(108, 300, 50, 50), [R(100, 0, 200, 80)], 0.5, -8, 0],
    ["the closest candidate wins", R(102, 300, 50, 50), [R(100, 0, 80, 80), R(0, 0, 101, 10)], 1, -1, 0],
    ["both axes", R(0, 97, 10, 10), [R(200, 100, 10, 10), R(3, 500, 10, 10)], 1, -2, -2],
  ])("%s", (_, rect, targets, zoom, dx, dy) => {
    const r = snapRect({ rect, targets, spacing: none, threshold: 5 / zoom });
    expect([r.dx, r.dy]).toEqual([dx, dy]);
  });

  it("does not snap the axis a Shift drag locks", () => {
    const r = snapRect({ rect: R(103, 3, 50, 50), targets: [R(100, 0, 80, 80)], spacing: none, threshold: 5, locked: "y" });
    expect([r.dx, r.dy]).toEqual([-3, 0]);
  });

  it("draws a guide across the rectangle and the targets it lines up with", () => {
    const r = snapRect({ rect: R(103, 300, 50, 50), targets: [R(100, 0, 80, 80)], spacing: none, threshold: 5 });
    expect(r.guides).toContainEqual({ x1: 100, y1: 0, x2: 100, y2: 350 });
  });

  // Siblings in a row with gaps of 20: a third placed near the same gap after the last one.
  const row = [R(0, 0, 100, 50), R(120, 0, 100, 50)];
  it("takes the equal gap after the nearest sibling over a farther edge", () => {
    // The equal-gap place is x = 240; the edge of an unrelated target at 243 lies farther away.
    const r = snapRect({ rect: R(241, 0, 60, 50), targets: [...row, R(238, 400, 10, 10)], spacing: spacingIndex(row), threshold: 5 });
    expect(r.dx).toBe(-1);
    expect(r.marks.map((m) => m.gap).sort()).toEqual([20, 20]);
  });

  it("an edge closer than the equal gap wins", () => {
    const r = snapRect({ rect: R(243, 0, 60, 50), targets: [...row, R(244, 400, 10, 10)], spacing: spacingIndex(row), threshold: 5 });
    expect(r.dx).toBe(1);
  });

  it("centres between two neighbours", () => {
    const apart = [R(0, 0, 100, 50), R(300, 0, 100, 50)];
    const r = snapRect({ rect: R(148, 0, 100, 50), targets: [], spacing: spacingIndex(apart), threshold: 5 });
    expect(r.dx).toBe(2);
    expect(r.marks).toHaveLength(2);
  });

  it("shows spacing marks only for two equal gaps", () => {
    const unequal = snapRect({ rect: R(260, 0, 60, 50), targets: [], spacing: spacingIndex(row), threshold: 0.1 });
    expect(unequal.marks).toEqual([]);
    const equal = snapRect({ rect: R(240, 0, 60, 50), targets: [], spacing: spacingIndex(row), threshold: 0.1 });
    expect(equal.marks).toHaveLength(2);
  });

  it("pairs only siblings beside each other with none between", () => {
    const ix = spacingIndex([R(0, 0, 10, 10), R(20, 0, 10, 10), R(40, 0, 10, 10), R(100, 500, 10, 10)]);
    expect(ix.gaps.x.map((g) => g.size)).toEqual([10, 10]);
    expect(ix.gaps.y).toEqual([]);
  });

  // The stops are searched through a sorted index; the answer must be the one a scan of every
  // target gives, ties included (the first target's first stop wins), on grids full of ties.
  it("snaps and draws guides as a scan of every target would", () => {
    const stopsOf = (r: Rect, a: "x" | "y") => (a === "x" ? [r.x, r.x + r.width / 2, r.x + r.width] : [r.y, r.y + r.height / 2, r.y + r.height]);
    const scan = (r: Rect, a: "x" | "y", targets: Rect[], t: number) => {
      let best: { delta: number; dist: number } | null = null;
      for (const tg of targets) for (const v of stopsOf(tg, a)) for (const m of stopsOf(r, a)) {
        const d = Math.abs(v - m);
        if (d <= t && (!best || d < best.dist)) best = { delta: v - m, dist: d };
      }
      return best?.delta ?? 0;
    };
    let seed = 7;
    const rnd = (n: number) => (seed = (seed * 1103515245 + 12345) % 2147483648) % n;
    for (let round = 0; round < 300; round++) {
      const targets = Array.from({ length: 1 + rnd(40) }, () => R(rnd(60) / 2, rnd(60) / 2, 1 + rnd(20), 1 + rnd(20)));
      const rect = R(rnd(80) / 2, rnd(80) / 2, 1 + rnd(20), 1 + rnd(20));
      const t = 0.5 + rnd(6);
      const got = snapRect({ rect, targets, spacing: none, threshold: t });
      expect([got.dx, got.dy]).toEqual([scan(rect, "x", targets, t), scan(rect, "y", targets, t)]);
      const moved = { ...rect, x: rect.x + got.dx, y: rect.y + got.dy };
      for (const g of got.guides) {
        const a = g.x1 === g.x2 ? "x" : "y";
        const v = a === "x" ? g.x1 : g.y1;
        const lined = targets.filter((tg) => stopsOf(tg, a).some((s) => Math.abs(s - v) <= 0.5));
        expect(lined.length).toBeGreaterThan(0);
        const o = a === "x" ? "y" : "x";
        const lo = Math.min(...[moved, ...lined].map((r) => stopsOf(r, o)[0]));
        const hi = Math.max(...[moved, ...lined].map((r) => stopsOf(r, o)[2]));
        expect(a === "x" ? [g.y1, g.y2] : [g.x1, g.x2]).toEqual([lo, hi]);
      }
      const lines = stopsOf(moved, "x").filter((v) => targets.some((tg) => stopsOf(tg, "x").some((s) => Math.abs(s - v) <= 0.5))).length +
        stopsOf(moved, "y").filter((v) => targets.some((tg) => stopsOf(tg, "y").some((s) => Math.abs(s - v) <= 0.5))).length;
      expect(got.guides.length).toBe(lines);
    }
  });
});

describe("dropTarget", () => {
  const base: DropQuery = {
    pointer: { x: 50, y: 50 },
    size: { width: 300, height: 200 },
    parentId: "src",
    flow: false,
    parentBox: R(1000, 0, 400, 400),
    frames: [{ id: "small", box: R(0, 0, 200, 200) }, { id: "src", box: R(1000, 0, 400, 400) }],
    within: (id) => id === "self",
    free: false,
  };
  it.each<[string, Partial<DropQuery>, string | null]>([
    ["a frame smaller than the layer is refused", {}, "page"],
    ["the free modifier accepts it", { free: true }, "small"],
    ["a large enough frame takes it", { size: { width: 100, height: 100 } }, "small"],
    ["over the current parent: none", { pointer: { x: 1100, y: 50 } }, null],
    ["the smallest containing frame wins", { size: { width: 10, height: 10 }, frames: [{ id: "big", box: R(0, 0, 500, 500) }, { id: "small", box: R(0, 0, 200, 200) }] }, "small"],
    ["never into itself or below it", { free: true, frames: [{ id: "self", box: R(0, 0, 200, 200) }] }, "page"],
    ["a flow node inside its parent: none", { flow: true, pointer: { x: 1100, y: 50 }, free: true }, null],
    ["already on the page with nothing under the pointer: none", { parentId: null, parentBox: null, frames: [] }, null],
  ])("%s", (_, q, want) => {
    expect(dropTarget({ ...base, ...q })).toBe(want);
  });
});

describe("insertionIndex", () => {
  const kids = [
    { id: "a", box: R(0, 0, 100, 10), absolute: false },
    { id: "b", box: R(110, 0, 100, 10), absolute: false },
    { id: "abs", box: R(0, 0, 1000, 10), absolute: true },
    { id: "c", box: R(220, 0, 100, 10), absolute: false },
  ];
  it.each([
    ["before the first", R(-20, 0, 50, 10), undefined, 0],
    ["at a centre counts as past it", R(25, 0, 50, 10), undefined, 0],
    ["between b and c, absolute ignored", R(180, 0, 50, 10), undefined, 3],
    ["past the end", R(400, 0, 50, 10), undefined, 4],
    ["a sibling moved past b, counted without itself", R(150, 0, 100, 10), "a", 2],
    ["a sibling left where it was", R(5, 0, 100, 10), "a", 0],
  ])("%s", (_, dragged, self, want) => {
    expect(insertionIndex(kids, dragged, "x", self)).toBe(want);
  });
});

describe("operation builders", () => {
  it("moves each node by the rounded movement, leaving out a zero change", () => {
    expect(moveByOps([{ id: "a", x: 10, y: 20 }, { id: "b", x: 0, y: 0 }], 10.4, 0.3)).toEqual([
      { op: "update", id: "a", props: { x: 20 } },
      { op: "update", id: "b", props: { x: 10 } },
    ]);
    expect(moveByOps([{ id: "a", x: 10, y: 20 }], 0.4, -0.2)).toEqual([]);
  });

  it.each([
    ["into an auto layout: one move with an index", "f", 2, R(5, 5, 10, 10), R(0, 0, 100, 100), [{ op: "move", id: "n", parent: "f", index: 2 }]],
    ["onto the page: absolute x and y", "page", null, R(512.4, 80.6, 10, 10), null,
      [{ op: "move", id: "n", parent: "document" }, { op: "update", id: "n", props: { x: 512, y: 81 } }]],
    ["into a free frame: relative x and y", "f", null, R(150, 90, 10, 10), R(100, 50, 100, 100),
      [{ op: "move", id: "n", parent: "f" }, { op: "update", id: "n", props: { x: 50, y: 40 } }]],
  ])("drop %s", (_, parent, index, box, parentBox, want) => {
    expect(dropOps("n", parent, index, box, parentBox)).toEqual(want);
  });

  it("reorders only when the place changed", () => {
    expect(reorderOps("n", "p", 1, 1)).toEqual([]);
    expect(reorderOps("n", "p", 0, 1)).toEqual([{ op: "move", id: "n", parent: "p", index: 1 }]);
  });
});
