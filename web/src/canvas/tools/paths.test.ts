import { describe, expect, it } from "vitest";
import { indexTree } from "../../editor/tree";
import type { PageContext } from "./shapes";
import { penBackspace, penDrag, penOps, penPress, rubberBand, type PenState } from "./pen";
import { parsePath, writePath } from "./pathData";
import { afterUpdate, cannotEditPath, deleteAnchor, movePoint, pathEditOps, pickPoint, readViewBox, startPathEdit, type PathEdit } from "./pointEdit";

const ctx: PageContext = { ix: indexTree([]), page: [{ name: "Vector 2" }], boxOf: () => undefined };

function pen(points: [number, number][], zoom = 1): PenState {
  let st: PenState | null = null;
  for (const [x, y] of points) st = penPress(st, { x, y }, false, zoom, "document").state;
  return st!;
}

describe("pen", () => {
  it("three anchors closed on the first end in Z", () => {
    const st = pen([[0, 0], [100, 0], [100, 100]]);
    const press = penPress(st, { x: 3, y: 4 }, false, 1, "document");
    expect(press.kind).toBe("closed");
    const [op] = penOps(press.state, true, ctx);
    expect(op).toEqual({
      op: "insert", parent: "document",
      node: { type: "path", name: "Vector 3", geometry: "M 0 0 L 100 0 L 100 100 Z", width: 100, height: 100, stroke: "#000000", strokeWidth: 1, x: 0, y: 0 },
    });
  });

  it("two anchors and a press on the first adds a third", () => {
    const st = pen([[0, 0], [100, 0]]);
    const press = penPress(st, { x: 1, y: 1 }, false, 1, "document");
    expect(press.kind).toBe("added");
    expect(press.state.anchors).toHaveLength(3);
  });

  it("the close distance is 8 screen px", () => {
    const st = pen([[0, 0], [100, 0], [100, 100]]);
    expect(penPress(st, { x: 4, y: 0 }, false, 2, "document").kind).toBe("closed");
    expect(penPress(st, { x: 5, y: 0 }, false, 2, "document").kind).toBe("added");
    expect(rubberBand(st, { x: 4, y: 0 }, 2)?.to).toEqual({ x: 0, y: 0 });
    expect(rubberBand(st, { x: 50, y: 50 }, 2)).toEqual({ from: { x: 100, y: 100 }, to: { x: 50, y: 50 } });
  });

  it("Shift places the anchor at a 45° multiple from the last", () => {
    const st = pen([[0, 0]]);
    const a = penPress(st, { x: 10, y: 1 }, true, 1, "document").state.anchors[1];
    expect(a.y).toBeCloseTo(0, 9);
  });

  it("dragged handles give C segments rounded to 0.01", () => {
    let st = pen([[0, 0]]);
    st = penDrag(st, { x: 0.5, y: 0 }, 1); // under 2 px: no handles
    expect(st.anchors[0].out).toBeUndefined();
    st = penDrag(st, { x: 10.333, y: 0 }, 1);
    expect(st.anchors[0].in).toEqual({ x: -10.333, y: 0 });
    st = penPress(st, { x: 50, y: 20 }, false, 1, "document").state;
    const [op] = penOps(st, false, ctx);
    // Box: x from -10.333 to 50, y from 0 to 20.
    expect(op.node).toMatchObject({ geometry: "M 10.33 0 C 20.67 0 60.33 20 60.33 20", width: 60, height: 20, x: -10, y: 0 });
  });

  it("Backspace removes the last anchor, and the only one cancels", () => {
    const st = pen([[0, 0], [10, 0]]);
    expect(penBackspace(st)?.anchors).toHaveLength(1);
    expect(penBackspace(penBackspace(st)!)).toBeNull();
  });

  it("finishing open (Escape) writes no Z; fewer than two anchors write nothing", () => {
    const st = pen([[0, 0], [10, 0], [10, 10]]);
    expect(penOps(st, false, ctx)[0].node).toMatchObject({ geometry: "M 0 0 L 10 0 L 10 10" });
    expect(penOps(pen([[0, 0]]), false, ctx)).toEqual([]);
  });

  it("inserts under the parent kept from the first anchor", () => {
    let st: PenState = penPress(null, { x: 0, y: 0 }, false, 1, "frame-a").state;
    st = penPress(st, { x: 10, y: 10 }, false, 1, "frame-b").state;
    expect(st.parent).toBe("frame-a");
  });
});

const box = { x: 100, y: 200, width: 10, height: 10 };
function edit(node: Record<string, unknown>, free = true, b = box): PathEdit {
  const r = startPathEdit("p1", node, b, free);
  if ("error" in r) throw new Error(r.error);
  return r.edit;
}

describe("point editing", () => {
  it.each([
    ["geometry that is not text", { geometry: 5 }],
    ["geometry that is not path data", { geometry: "M0 0 L" }],
    ["an svgTransform", { geometry: "M0 0 L1 1", svgTransform: "rotate(45)" }],
  ])("refuses %s", (_, node) => {
    expect(startPathEdit("p1", node, box, true)).toEqual({ error: cannotEditPath });
  });

  it("maps through the viewBox (or 0 0 width height)", () => {
    const e = edit({ geometry: "M12 12 L22 12", viewBox: "10 10 20 20", width: 40, height: 40 }, true, { x: 0, y: 0, width: 40, height: 40 });
    expect(e.subpaths[0].anchors.map((a) => [a.x, a.y])).toEqual([[4, 4], [24, 4]]);
    const f = edit({ geometry: "M5 5 L10 10", width: 10, height: 10 });
    expect(f.subpaths[0].anchors.map((a) => [a.x, a.y])).toEqual([[105, 205], [110, 210]]);
    expect(readViewBox([0, 0, 1, 1])).toEqual([0, 0, 1, 1]);
    expect(readViewBox("0 0 1")).toBeNull();
  });

  it("picks the nearest within 6 screen px, the first on equal distance", () => {
    const e = edit({ geometry: "M0 0 C0 0 10 0 10 10", width: 10, height: 10 });
    // The anchor at (100,200) and its out handle coincide: the anchor is found first.
    expect(pickPoint(e.subpaths, { x: 101, y: 200 }, 1)).toEqual({ sub: 0, anchor: 0, part: "anchor" });
    expect(pickPoint(e.subpaths, { x: 109, y: 201 }, 1)).toEqual({ sub: 0, anchor: 1, part: "in" });
    expect(pickPoint(e.subpaths, { x: 104, y: 205 }, 1)).toBeNull();
    expect(pickPoint(e.subpaths, { x: 103, y: 205 }, 1)).toEqual({ sub: 0, anchor: 0, part: "anchor" });
    expect(pickPoint(e.subpaths, { x: 94, y: 196 }, 0.5)).toEqual({ sub: 0, anchor: 0, part: "anchor" });
  });

  it("an anchor moves with its handles, a handle alone", () => {
    const e = edit({ geometry: "M0 0 C2 0 8 0 10 10", width: 10, height: 10 }, true, { x: 0, y: 0, width: 10, height: 10 });
    const moved = movePoint(e.subpaths, { sub: 0, anchor: 0, part: "anchor" }, 1, 1);
    expect(moved[0].anchors[0]).toEqual({ x: 1, y: 1, out: { x: 3, y: 1 }, in: undefined });
    const h = movePoint(e.subpaths, { sub: 0, anchor: 1, part: "in" }, 0, 5);
    expect(h[0].anchors[1]).toMatchObject({ x: 10, y: 10, in: { x: 8, y: 5 } });
    expect(e.subpaths[0].anchors[0].x).toBe(0); // the original is untouched
  });

  it("M0 0 L10 0 L10 10 Z: one deleted anchor leaves an open two-anchor path, a second deletes the node", () => {
    const e = edit({ geometry: "M0 0 L10 0 L10 10 Z", width: 10, height: 10, x: 100, y: 200 });
    const one = deleteAnchor(e.subpaths, 0, 0);
    expect(one).toEqual([{ closed: false, anchors: [{ x: 110, y: 200 }, { x: 110, y: 210 }] }]);
    expect(pathEditOps(e, one)).toEqual([
      { op: "update", id: "p1", props: { geometry: "M 0.5 0 L 0.5 10", width: 1, height: 10, x: 109.5, y: 200 } },
    ]);
    const two = deleteAnchor(one, 0, 1);
    expect(two).toEqual([]);
    expect(pathEditOps(e, two)).toEqual([{ op: "delete", id: "p1" }]);
  });

  it("a viewBox is dropped and strokeWidth 2 rescaled by the mean scale", () => {
    const e = edit({ geometry: "M0 0 L10 0 L10 10 Z", viewBox: [0, 0, 10, 10], width: 20, height: 30, strokeWidth: 2, x: 5, y: 6 }, false,
      { x: 0, y: 0, width: 20, height: 30 });
    const moved = movePoint(e.subpaths, { sub: 0, anchor: 2, part: "anchor" }, 0, 10);
    expect(pathEditOps(e, moved)).toEqual([
      { op: "update", id: "p1", props: { geometry: "M 0 0 L 20 0 L 20 40 Z", width: 20, height: 40, viewBox: null, strokeWidth: 5 } },
    ]);
    const same = edit({ geometry: "M0 0 L10 10", viewBox: "0 0 10 10", width: 10, height: 10, strokeWidth: 2 }, false);
    expect(pathEditOps(same, same.subpaths)[0].props).toEqual({ geometry: "M 0 0 L 10 10", width: 10, height: 10, viewBox: null });
  });

  it("keeps subpaths apart and writes them relative to the common box", () => {
    const e = edit({ geometry: "M0 0 L4 0 M6 6 L10 10", width: 10, height: 10 }, false, { x: 0, y: 0, width: 10, height: 10 });
    const moved = movePoint(e.subpaths, { sub: 0, anchor: 0, part: "anchor" }, -2, 0);
    expect(pathEditOps(e, moved)[0].props).toMatchObject({ geometry: "M 0 0 L 6 0 M 8 6 L 12 10", width: 12, height: 10 });
    const next = afterUpdate(e, moved, pathEditOps(e, moved)[0]);
    expect(next.box).toEqual({ x: -2, y: 0, width: 12, height: 10 });
    expect(writePath(parsePath("M 0 0 L 6 0 M 8 6 L 12 10")!)).toBe("M 0 0 L 6 0 M 8 6 L 12 10");
  });
});
