import { describe, expect, it } from "vitest";
import type { DocNode } from "../../document/expand";
import { gapBands, hugPreview, paddingBand, paddingSides, paddingValue, spaceTo, spacingBadge, spacingOps, startSpacing, type SpacingPart } from "./spacing";

const box = { x: 0, y: 0, width: 300, height: 200 };
const kids = [{ id: "a" }, { id: "b" }, { id: "c" }, { id: "abs", layoutPosition: "absolute" }];
const frame = (extra: Partial<DocNode> = {}): DocNode => ({ id: "f", type: "frame", layout: "horizontal", children: kids, width: 300, height: 200, ...extra });

describe("paddingSides and paddingValue", () => {
  it.each<[unknown, number[]]>([
    [8, [8, 8, 8, 8]],
    [[8, 16], [8, 16, 8, 16]],
    [[1, 2, 3], [1, 2, 3, 2]],
    [[1, 2, 3, 4], [1, 2, 3, 4]],
    [[1, 2, 3, 4, 5], [0, 0, 0, 0]],
    [undefined, [0, 0, 0, 0]],
  ])("%j → %j", (v, want) => {
    expect(paddingSides(v)).toEqual(want);
  });

  it.each<[[number, number, number, number], unknown]>([
    [[0, 0, 0, 0], null],
    [[6, 6, 6, 6], 6],
    [[6, 10, 6, 10], [6, 10]],
    [[0, 10, 0, 10], [0, 10]],
    [[1, 2, 3, 2], [1, 2, 3, 2]],
  ])("%j written as %j", (p, want) => {
    expect(paddingValue(p)).toEqual(want);
  });
});

describe("dragging padding and gaps", () => {
  it.each<[string, Partial<DocNode>, SpacingPart, number, number, boolean, boolean, Record<string, unknown> | null]>([
    ["gap by dx in a row", { gap: 10 }, "gap", 6, 40, false, false, { gap: 16 }],
    ["gap by dy in a column", { gap: 10, layout: "vertical" }, "gap", 40, 6, false, false, { gap: 16 }],
    ["gap to 0 writes null", { gap: 10 }, "gap", -30, 0, false, false, { gap: null }],
    ["gap unchanged writes nothing", { gap: 10 }, "gap", 0.3, 0, false, false, null],
    ["top by dy: four values", { padding: 10 }, "top", 0, 5, false, false, { padding: [15, 10, 10, 10] }],
    ["right by −dx", { padding: 10 }, "right", -5, 0, false, false, { padding: [10, 15, 10, 10] }],
    ["bottom by −dy, at least 0", { padding: 10 }, "bottom", 0, 50, false, false, { padding: [10, 10, 0, 10] }],
    ["left with Alt: two values", { padding: 10 }, "left", 8, 0, false, true, { padding: [10, 18] }],
    ["top with Alt: two values", { padding: [4, 20] }, "top", 0, 8, false, true, { padding: [12, 20] }],
    ["Shift sets all four: one value", { padding: [4, 12] }, "left", 8, 0, true, false, { padding: 20 }],
    ["Shift to 0 writes null", { padding: 10 }, "top", 0, -10, true, false, { padding: null }],
  ])("%s", (_, extra, part, dx, dy, shift, alt, want) => {
    const s = startSpacing("f", frame(extra), box, part)!;
    spaceTo(s, dx, dy, shift, alt);
    expect(spacingOps(s)).toEqual(want ? [{ op: "update", id: "f", props: want }] : []);
  });

  it.each<[string, Partial<DocNode>, SpacingPart]>([
    ["a gap bound to a variable", { gap: "$space" }, "gap"],
    ["a padding bound to a variable", { padding: "$pad" }, "left"],
    ["a padding list holding a variable", { padding: [4, "$pad"] }, "top"],
    ["no auto layout", { layout: "none" }, "gap"],
  ])("none for %s", (_, extra, part) => {
    expect(startSpacing("f", frame(extra), box, part)).toBeNull();
  });

  it("a gap stays draggable while the padding is bound", () => {
    expect(startSpacing("f", frame({ padding: "$pad" }), box, "gap")).not.toBeNull();
  });

  it.each<[string, Partial<DocNode>, SpacingPart, number, number, boolean, { width?: number; height?: number }]>([
    ["a hugging row grows by the gaps (two of them; the absolute child has none)", { width: "fit_content", gap: 10 }, "gap", 5, 0, false, { width: 310 }],
    ["a hugging column grows in height by the gaps", { height: "fit_content", layout: "vertical", gap: 10 }, "gap", 0, 5, false, { height: 210 }],
    ["hugging on both axes: padding on the side's axis only", { width: "fit_content", height: "fit_content", padding: 10 }, "top", 0, 6, false, { width: 300, height: 206 }],
    ["Alt on left grows the width twice", { width: "fit_content", padding: 10 }, "left", 6, 0, true, { width: 312 }],
    ["a fixed frame does not grow", { padding: 10 }, "left", 6, 0, false, {}],
  ])("%s", (_, extra, part, dx, dy, alt, want) => {
    const s = startSpacing("f", frame(extra), box, part)!;
    spaceTo(s, dx, dy, false, alt);
    expect(hugPreview(s)).toEqual(want);
  });

  it("badges", () => {
    const g = startSpacing("f", frame({ gap: 4 }), box, "gap")!;
    spaceTo(g, 8, 0, false, false);
    expect(spacingBadge(g)).toBe("Gap 12");
    const p = startSpacing("f", frame({ padding: 4 }), box, "right")!;
    spaceTo(p, -20, 0, false, false);
    expect(spacingBadge(p)).toBe("Padding 24");
  });
});

describe("bands", () => {
  it("padding bands along each side", () => {
    const p: [number, number, number, number] = [10, 20, 30, 40];
    expect(paddingBand(box, p, "top")).toEqual({ x: 0, y: 0, width: 300, height: 10 });
    expect(paddingBand(box, p, "right")).toEqual({ x: 280, y: 0, width: 20, height: 200 });
    expect(paddingBand(box, p, "bottom")).toEqual({ x: 0, y: 170, width: 300, height: 30 });
    expect(paddingBand(box, p, "left", 2)).toEqual({ x: 0, y: 0, width: 80, height: 200 });
  });

  it("gap bands between neighbours across the inner box", () => {
    const row = [{ x: 10, y: 10, width: 50, height: 20 }, { x: 70, y: 10, width: 50, height: 40 }, { x: 130, y: 10, width: 10, height: 10 }];
    expect(gapBands(box, [10, 10, 10, 10], false, row)).toEqual([
      { x: 60, y: 10, width: 10, height: 180 },
      { x: 120, y: 10, width: 10, height: 180 },
    ]);
    const col = [{ x: 0, y: 0, width: 50, height: 20 }, { x: 0, y: 28, width: 50, height: 20 }];
    expect(gapBands(box, [0, 5, 0, 5], true, col)).toEqual([{ x: 5, y: 20, width: 290, height: 8 }]);
  });
});
