import { describe, expect, it } from "vitest";
import type { DocNode } from "../../document/expand";
import { childUpdatesForSize, follow, followConstraints } from "./constraints";

const R = (x: number, y: number, width: number, height: number) => ({ x, y, width, height });

describe("follow", () => {
  it.each<[string | undefined, number, number, number, number, [number, number]]>([
    [undefined, 10, 20, 100, 200, [10, 20]],
    ["left", 10, 20, 100, 200, [10, 20]],
    ["right", 10, 20, 100, 200, [110, 20]],
    ["bottom", 10, 20, 100, 50, [-40, 20]],
    ["left_right", 10, 20, 100, 200, [10, 120]],
    ["top_bottom", 10, 20, 100, 50, [10, 0]],
    ["center", 10, 20, 100, 200, [60, 20]],
    ["scale", 10, 20, 100, 200, [20, 40]],
    ["scale", 10, 20, 0, 200, [10, 20]],
  ])("%s: start %s size %s, parent %s → %s", (c, start, size, from, to, want) => {
    expect(follow(c, start, size, from, to)).toEqual(want);
  });
});

describe("followConstraints", () => {
  const kid = (id: string, horizontal: string | undefined, extra: Partial<DocNode> = {}): DocNode => ({
    id, type: "rectangle", x: 10, y: 10, width: 50, height: 30,
    ...(horizontal ? { constraints: { horizontal, vertical: "top" } } : {}), ...extra,
  });
  const frame = (children: DocNode[], extra: Partial<DocNode> = {}): DocNode => ({ id: "f", type: "frame", layout: "none", children, ...extra });
  const widen = (node: DocNode, by = 100) => followConstraints({ node, from: R(0, 0, 400, 300), to: R(0, 0, 400 + by, 300) });

  it.each<[string, DocNode, Record<string, unknown>]>([
    ["a right-pinned child moves by 100", kid("a", "right"), { x: 110, y: 10, width: 50, height: 30 }],
    ["a left_right child widens by 100", kid("a", "left_right"), { x: 10, y: 10, width: 150, height: 30 }],
    ["a centred child moves by 50", kid("a", "center"), { x: 60, y: 10, width: 50, height: 30 }],
    ["a scaled child scales", kid("a", "scale"), { x: 12.5, y: 10, width: 62.5, height: 30 }],
  ])("%s", (_, child, props) => {
    expect(widen(frame([child]))).toEqual([expect.objectContaining({ id: "a", props })]);
  });

  it("a left-pinned child, and one with no constraints, produce nothing", () => {
    expect(widen(frame([kid("a", "left"), kid("b", undefined)]))).toEqual([]);
  });

  it("rounds to 0.01", () => {
    const out = followConstraints({ node: frame([kid("a", "scale")]), from: R(0, 0, 300, 300), to: R(0, 0, 400, 300) });
    expect(out[0].props).toEqual({ x: 13.33, y: 10, width: 66.67, height: 30 });
  });

  it("every child of a boolean scales on both axes and gets no size", () => {
    const node: DocNode = { id: "b", type: "boolean", children: [
      { id: "p", type: "rectangle", x: 10, y: 20, width: 50, height: 40, constraints: { horizontal: "left", vertical: "top" } },
      { id: "q", type: "boolean", x: 0, y: 0, width: 10, height: 10 },
    ] };
    const out = followConstraints({ node, from: R(0, 0, 100, 100), to: R(0, 0, 200, 50) });
    expect(out.map((c) => [c.id, c.props])).toEqual([
      ["p", { x: 20, y: 10, width: 100, height: 20 }],
      ["q", { x: 0, y: 0 }],
    ]);
  });

  it("auto layout: only absolutely placed children follow", () => {
    const node = frame([kid("flow", "right"), kid("abs", "right", { layoutPosition: "absolute" })], { layout: "vertical" });
    expect(widen(node).map((c) => c.id)).toEqual(["abs"]);
  });

  it("recurses into a child frame that changed size", () => {
    const inner = kid("inner", "left_right", { type: "frame", layout: "none", children: [kid("deep", "right")] });
    expect(widen(frame([inner])).map((c) => [c.id, c.props.x, c.props.width])).toEqual([["inner", 10, 150], ["deep", 110, 50]]);
  });

  it("does not recurse into a child that only moved, nor into an instance", () => {
    const moved = kid("inner", "right", { type: "frame", layout: "none", children: [kid("deep", "right")] });
    expect(widen(frame([moved])).map((c) => c.id)).toEqual(["inner"]);
    expect(widen({ id: "i", type: "ref", children: [kid("a", "right")] })).toEqual([]);
  });

  it("reads the children's geometry from the render boxes when given", () => {
    const boxes: Record<string, ReturnType<typeof R>> = { a: R(1030, 2040, 80, 20) };
    const out = followConstraints({ node: frame([kid("a", "right")]), from: R(1000, 2000, 400, 300), to: R(990, 2000, 510, 300), boxOf: (id) => boxes[id] });
    expect(out[0].from).toEqual(R(30, 40, 80, 20));
    expect(out[0].props).toEqual({ x: 140, y: 40, width: 80, height: 20 });
  });

  it("keeps a hugging size the constraint left alone", () => {
    const out = widen(frame([kid("a", "right", { type: "frame", width: "fit_content", height: "fit_content" })]));
    expect(out[0].props).toEqual({ x: 110, y: 10 });
  });

  it.each<[string, unknown, "w" | "h", unknown]>([
    ["an auto text that widens gets fixed-width", undefined, "w", "fixed-width"],
    ["an explicit auto too", "auto", "w", "fixed-width"],
    ["a fixed-width text that widens keeps its growth", "fixed-width", "w", undefined],
    ["a text that grows taller gets fixed-width-height", "fixed-width", "h", "fixed-width-height"],
    ["unless it already has it", "fixed-width-height", "h", undefined],
  ])("%s", (_, growth, axis, want) => {
    const c = axis === "w" ? { horizontal: "left_right", vertical: "top" } : { horizontal: "left", vertical: "top_bottom" };
    const t: DocNode = { id: "t", type: "text", x: 0, y: 0, width: 100, height: 20, constraints: c, ...(growth ? { textGrowth: growth } : {}) };
    const out = followConstraints({ node: frame([t]), from: R(0, 0, 400, 300), to: R(0, 0, 500, 400) });
    expect(out[0].props.textGrowth).toBe(want);
  });

  it("childUpdatesForSize gives update operations, and none for other node types", () => {
    expect(childUpdatesForSize(frame([kid("a", "right")]), R(0, 0, 400, 300), R(0, 0, 500, 300))).toEqual([
      { op: "update", id: "a", props: { x: 110, y: 10, width: 50, height: 30 } },
    ]);
    expect(childUpdatesForSize({ id: "g", type: "group", children: [kid("a", "right")] }, R(0, 0, 400, 300), R(0, 0, 500, 300))).toEqual([]);
  });
});
