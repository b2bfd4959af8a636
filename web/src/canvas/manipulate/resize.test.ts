import { describe, expect, it } from "vitest";
import type { DocNode } from "../../document/expand";
import { onScreen, resizeBox, resizeOps, roundBox, snapEdges, type Handle, type ResizeInput } from "./resize";

const R = (x: number, y: number, width: number, height: number) => ({ x, y, width, height });
const close = (got: { x: number; y: number; width: number; height: number }, want: typeof got) => {
  for (const k of ["x", "y", "width", "height"] as const) expect(got[k]).toBeCloseTo(want[k], 6);
};

describe("resizeBox", () => {
  const start = R(100, 100, 200, 100);
  it.each<[string, Partial<ResizeInput> & { handle: Handle }, ReturnType<typeof R>]>([
    ["e widens to the right", { handle: "e", dx: 30, dy: 99 }, R(100, 100, 230, 100)],
    ["w moves the left edge", { handle: "w", dx: 30, dy: 0 }, R(130, 100, 170, 100)],
    ["w with Alt: twice the movement about the centre", { handle: "w", dx: -20, dy: 0, alt: true }, R(80, 100, 240, 100)],
    ["se moves both ends", { handle: "se", dx: 10, dy: -20 }, R(100, 100, 210, 80)],
    ["nw moves both starts", { handle: "nw", dx: 10, dy: 20 }, R(110, 120, 190, 80)],
    ["n ignores dx", { handle: "n", dx: 50, dy: -10 }, R(100, 90, 200, 110)],
    ["Shift on e derives the height about the middle", { handle: "e", dx: 100, dy: 0, shift: true }, R(100, 75, 300, 150)],
    ["Shift on s derives the width about the middle", { handle: "s", dx: 0, dy: 50, shift: true }, R(50, 100, 300, 150)],
    ["Shift on a corner: the larger relative change wins", { handle: "se", dx: 20, dy: 50, shift: true }, R(100, 100, 300, 150)],
    ["Shift on nw keeps the opposite corner", { handle: "nw", dx: 100, dy: 0, shift: true }, R(200, 150, 100, 50)],
    ["Shift and Alt scale about the centre", { handle: "e", dx: 50, dy: 0, shift: true, alt: true }, R(50, 75, 300, 150)],
    ["width stays at least 1 with the opposite edge in place", { handle: "w", dx: 500, dy: 0 }, R(299, 100, 1, 100)],
    ["height stays at least 1", { handle: "s", dx: 0, dy: -400 }, R(100, 100, 200, 1)],
    ["both at least 1 from a corner", { handle: "ne", dx: -900, dy: 900 }, R(100, 199, 1, 1)],
  ])("%s", (_, q, want) => {
    close(resizeBox({ start, dx: 0, dy: 0, ...q }), want);
  });

  it.each<[Handle, number, number, number]>([
    ["e", 90, 0, 40],
    ["w", 90, 30, 0],
    ["se", 30, 25, -15],
    ["n", -45, 0, 30],
    ["sw", 180, 17, 9],
  ])("a node turned %s by %s° keeps its opposite side in place on screen", (handle, rotation, dx, dy) => {
    const box = resizeBox({ start, handle, dx, dy, rotation });
    // The anchor: the point of the opposite side (or corner) in the box's own frame.
    const ax = (b: typeof start) => (handle.includes("w") ? b.x + b.width : handle.includes("e") ? b.x : b.x + b.width / 2);
    const ay = (b: typeof start) => (handle.startsWith("n") ? b.y + b.height : handle.startsWith("s") ? b.y : b.y + b.height / 2);
    const before = onScreen(start, { x: ax(start), y: ay(start) }, rotation);
    const after = onScreen(box, { x: ax(box), y: ay(box) }, rotation);
    expect(after.x).toBeCloseTo(before.x, 6);
    expect(after.y).toBeCloseTo(before.y, 6);
  });

  it("a node turned 90° grows its width from a vertical screen movement", () => {
    // Turned a quarter clockwise, the node's east side faces down on screen.
    const box = resizeBox({ start, handle: "e", dx: 0, dy: 40, rotation: 90 });
    expect(box.width).toBeCloseTo(240, 6);
    expect(box.height).toBeCloseTo(100, 6);
  });

  it("a turned node with Alt keeps its centre", () => {
    const box = resizeBox({ start, handle: "e", dx: 10, dy: 10, rotation: 30, alt: true });
    expect(box.x + box.width / 2).toBeCloseTo(200, 6);
    expect(box.y + box.height / 2).toBeCloseTo(150, 6);
  });
});

describe("snapEdges", () => {
  it.each<[string, Handle, ReturnType<typeof R>, ReturnType<typeof R>[], number, ReturnType<typeof R>]>([
    ["the moving right edge snaps to a target's start", "e", R(0, 0, 97, 50), [R(100, 200, 10, 10)], 5, R(0, 0, 100, 50)],
    ["the moving left edge snaps, the right edge stays", "w", R(12, 0, 88, 50), [R(10, 200, 10, 10)], 5, R(10, 0, 90, 50)],
    ["a centre counts as a target", "s", R(0, 0, 50, 53), [R(200, 40, 10, 30)], 5, R(0, 0, 50, 55)],
    ["beyond the threshold nothing snaps", "e", R(0, 0, 90, 50), [R(100, 200, 10, 10)], 5, R(0, 0, 90, 50)],
    ["the threshold is in canvas units", "e", R(0, 0, 90, 50), [R(100, 200, 10, 10)], 10, R(0, 0, 100, 50)],
    ["the still edges never snap", "e", R(3, 3, 50, 50), [R(0, 0, 10, 10)], 5, R(3, 3, 50, 50)],
  ])("%s", (_, handle, box, targets, t, want) => {
    expect(snapEdges(box, handle, targets, t).box).toEqual(want);
  });

  it("gives a guide where the snapped edge lines up", () => {
    const r = snapEdges(R(0, 0, 97, 50), "e", [R(100, 200, 10, 10)], 5);
    expect(r.guides).toContainEqual({ x1: 100, y1: 0, x2: 100, y2: 210 });
  });
});

describe("roundBox", () => {
  it("moves the origin by whole units and keeps sizes whole and at least 1", () => {
    expect(roundBox(R(10.5, 20, 100, 50), R(13.2, 19.6, 96.4, 0.2))).toEqual(R(13.5, 20, 96, 1));
  });
});

describe("resizeOps", () => {
  const start = R(100, 100, 200, 100);
  const frame: DocNode = { id: "f", type: "frame", x: 50, y: 60, width: 200, height: 100 };
  it.each<[string, DocNode, ReturnType<typeof R>, { x: number; y: number } | null, Record<string, unknown> | null]>([
    ["a free frame from the w handle: width and x", frame, R(80, 100, 220, 100), { x: 50, y: 60 }, { x: 30, width: 220 }],
    ["a flow child writes no position", frame, R(80, 100, 220, 100), null, { width: 220 }],
    ["only the height", frame, R(100, 100, 200, 130), { x: 50, y: 60 }, { height: 130 }],
    ["unchanged writes nothing", frame, start, { x: 50, y: 60 }, null],
    ["a boolean writes no size, only its origin", { id: "b", type: "boolean" }, R(90, 100, 300, 300), { x: 0, y: 0 }, { x: -10 }],
    ["a text whose width changed gets fixed-width", { id: "t", type: "text" }, R(100, 100, 240, 100), null, { width: 240, textGrowth: "fixed-width" }],
    ["a text whose height changed gets fixed-width-height with both sizes", { id: "t", type: "text", textGrowth: "fixed-width" }, R(100, 100, 200, 140), null, { width: 200, height: 140, textGrowth: "fixed-width-height" }],
    ["a text already fixed on both keeps it when only the width changes", { id: "t", type: "text", textGrowth: "fixed-width-height" }, R(100, 100, 260, 100), null, { width: 260, height: 100, textGrowth: "fixed-width-height" }],
  ])("%s", (_, node, box, position, want) => {
    const ops = resizeOps({ id: node.id, node, start, box, position });
    expect(ops).toEqual(want === null ? [] : [{ op: "update", id: node.id, props: want }]);
  });
});
