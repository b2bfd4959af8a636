import { describe, expect, it } from "vitest";
import type { DocNode } from "../document/expand";
import {
  boundLabel, chooseStyleWrite, colourVariables, constraintsOf, constraintsWrite, createStyleOps, detachStyleWrite,
  fontChangeWrite, inspectRows, normaliseHex, opacityOf, paintSummary, parsePadding, parseRadius, pickedColour,
  pinConstraint, withOpacity,
} from "./model";

const text = (extra: Record<string, unknown> = {}): DocNode => ({ id: "t", type: "text", ...extra });

describe("box values", () => {
  it.each([
    { input: "8", want: { ok: true, value: 8 } },
    { input: "8 16", want: { ok: true, value: [8, 16] } },
    { input: "1, 2, 3, 4", want: { ok: true, value: [1, 2, 3, 4] } },
    { input: "8 16 4", want: { ok: false, message: "Padding takes 1, 2 or 4 numbers." } },
    { input: "-1", want: { ok: false, message: "Padding takes 1, 2 or 4 numbers." } },
    { input: "a b", want: { ok: false, message: "Padding takes 1, 2 or 4 numbers." } },
  ])("padding $input", ({ input, want }) => expect(parsePadding(input)).toEqual(want));

  it.each([
    { input: "6", want: { ok: true, value: 6 } },
    { input: "1 2 3 4", want: { ok: true, value: [1, 2, 3, 4] } },
    { input: "1 2", want: { ok: false, message: "Corner radius takes 1 or 4 numbers." } },
    { input: "", want: { ok: false, message: "Corner radius takes 1 or 4 numbers." } },
  ])("radius $input", ({ input, want }) => expect(parseRadius(input)).toEqual(want));
});

describe("constraints", () => {
  it.each([
    { c: { horizontal: "left", vertical: "top" }, want: { constraints: null } },
    { c: { horizontal: "right", vertical: "top" }, want: { constraints: { horizontal: "right" } } },
    { c: { horizontal: "left", vertical: "scale" }, want: { constraints: { vertical: "scale" } } },
    { c: { horizontal: "center", vertical: "bottom" }, want: { constraints: { horizontal: "center", vertical: "bottom" } } },
  ])("writes $c without defaults", ({ c, want }) => expect(constraintsWrite(c)).toEqual(want));

  it("reads defaults", () => expect(constraintsOf({ id: "a" })).toEqual({ horizontal: "left", vertical: "top" }));

  it.each([
    { from: { horizontal: "left", vertical: "top" }, side: "right", shift: false, want: { horizontal: "right", vertical: "top" } },
    { from: { horizontal: "left", vertical: "top" }, side: "right", shift: true, want: { horizontal: "left_right", vertical: "top" } },
    { from: { horizontal: "left_right", vertical: "top" }, side: "left", shift: true, want: { horizontal: "left", vertical: "top" } },
    { from: { horizontal: "left", vertical: "top" }, side: "bottom", shift: true, want: { horizontal: "left", vertical: "top_bottom" } },
  ] as const)("pin $side shift=$shift", ({ from, side, shift, want }) => expect(pinConstraint(from, side, shift)).toEqual(want));
});

describe("colours", () => {
  it.each([
    { input: "#abc", want: "#AABBCC" },
    { input: "abcd", want: "#AABBCCDD" },
    { input: "ff0000", want: "#FF0000" },
    { input: "#11223344", want: "#11223344" },
    { input: "#12345", want: null },
    { input: "red", want: null },
  ])("hex $input", ({ input, want }) => expect(normaliseHex(input)).toBe(want));

  it("opacity in percent and 100 % dropping the alpha byte", () => {
    expect(opacityOf("#FF0000")).toBe(100);
    expect(opacityOf("#FF000080")).toBe(50);
    expect(withOpacity("#FF000080", 100)).toBe("#FF0000");
    expect(withOpacity("#FF0000", 50)).toBe("#FF000080");
    expect(pickedColour("#00ff00", "#FF000080")).toBe("#00FF0080");
    expect(pickedColour("#00ff00", "#FF0000")).toBe("#00FF00");
  });

  it("variables: listed, bound and missing", () => {
    const vars = { brand: { type: "color", value: "#ff0000" }, gap: { type: "number", value: 4 }, themed: { type: "color", value: [{ value: "#000" }] } };
    expect(colourVariables(vars)).toEqual([{ name: "brand", colour: "#FF0000" }, { name: "themed", colour: "#000000" }]);
    expect(boundLabel("$brand", vars)).toEqual({ label: "brand", title: "brand: #FF0000", colour: "#FF0000" });
    expect(boundLabel("$gone", vars)).toEqual({ label: "missing", title: "gone is not a color variable of this file", colour: null });
    expect(boundLabel("$gap", vars).title).toBe("gap is not a color variable of this file");
  });
});

describe("text styles", () => {
  const styles = { Heading: { fontFamily: "Inter", fontSize: 24, fontWeight: 700 }, "Text style": { fontSize: 12 } };

  it("choosing a style sets its keys to null on the node", () => {
    expect(chooseStyleWrite("Heading", styles)).toEqual({ textStyle: "Heading", fontFamily: null, fontSize: null, fontWeight: null });
  });

  it("No style copies what the node lacks", () => {
    const node = text({ textStyle: "Heading", fontSize: 30 });
    expect(detachStyleWrite(node, styles)).toEqual({ textStyle: null, fontFamily: "Inter", fontWeight: 700 });
  });

  it("Create text style names the next free name and follows it", () => {
    const made = createStyleOps(text({ fontSize: 18, lineHeight: 1.4 }), "t", styles);
    expect(made.name).toBe("Text style 2");
    expect(made.message).toBe("Created “Text style 2”. Rename it under Variables.");
    expect(made.ops).toEqual([
      { op: "textStyles", textStyles: { "Text style 2": { fontSize: 18, lineHeight: 1.4 } } },
      { op: "update", id: "t", props: { textStyle: "Text style 2", fontSize: null, lineHeight: null } },
    ]);
    expect(createStyleOps(text(), "t", {}).name).toBe("Text style");
  });

  it("a font change of a styled node detaches it first", () => {
    const node = text({ textStyle: "Heading" });
    expect(fontChangeWrite(node, styles, { fontSize: 40 })).toEqual({
      props: { textStyle: null, fontFamily: "Inter", fontSize: 40, fontWeight: 700 },
      detachedFrom: "Heading",
    });
    expect(fontChangeWrite(text(), styles, { fontSize: 40 })).toEqual({ props: { fontSize: 40 }, detachedFrom: null });
  });
});

describe("summaries", () => {
  it.each([
    { p: "#FFF", want: "#FFF" },
    { p: { type: "color", color: "#111" }, want: "#111" },
    { p: { type: "color" }, want: "Color" },
    { p: { type: "gradient" }, want: "linear gradient" },
    { p: [{ type: "gradient", gradientType: "radial" }, { type: "image" }], want: "radial gradient, Image" },
    { p: { type: "mesh_gradient" }, want: "Mesh gradient" },
    { p: { type: "shader" }, want: "Shader" },
    { p: { type: "noise" }, want: "noise" },
  ])("paint $want", ({ p, want }) => expect(paintSummary(p)).toBe(want));

  it("inspect rows", () => {
    const rows = inspectRows({ id: "r", type: "rectangle", name: "Card", fill: "#FFF", opacity: 0.5, cornerRadius: [1, 2, 3, 4] }, "r", { x: 1, y: 2.345, width: 10, height: 20 });
    expect(Object.fromEntries(rows)).toEqual({
      Layer: "Card", Type: "rectangle", ID: "r", Position: "1.00, 2.35", Size: "10.00 × 20.00", Radius: "1 2 3 4",
      Fill: "#FFF", Stroke: "None", Opacity: "50%",
    });
    expect(Object.fromEntries(inspectRows(null, "x", undefined))).toMatchObject({ Layer: "—", Position: "—", Size: "—", Radius: "0" });
  });
});
