import { describe, expect, it } from "vitest";
import type { EditOp } from "../daemon/types";
import {
  changeStyle, colourRows, newStyle, newVariable, newVariableName, referenceUpdates, removeStyle, removeVariable, renameStyle,
  renameVariable, styleGroups, styleSummary, styleUsage, themedText, usageText, variableUsage,
} from "./model";

type Obj = Record<string, unknown>;

const themed = {
  type: "color",
  value: [{ value: "#FAFAF7", theme: { mode: "light" } }, { value: "#141414", theme: { mode: "dark" } }],
};

// One page whose layers use "$brand" in the places a colour can stand, next to look-alikes that
// are not references to it.
const doc = (): Obj => ({
  id: "document",
  variables: {
    brand: { type: "color", value: "#FF0000" },
    "brand-dark": { type: "color", value: "#880000" },
    bg: themed,
    spacing: { type: "number", value: 8 },
  },
  children: [{
    id: "p1", type: "page", name: "Page", children: [
      { id: "fill", type: "rectangle", fill: "$brand", stroke: "$brand" },
      { id: "grad", type: "rectangle", fill: { type: "gradient", colors: [{ color: "$brand", position: 0 }, { color: "#FFFFFF", position: 1 }] } },
      { id: "dark", type: "rectangle", fill: "$brand-dark" },
      { id: "words", type: "text", content: "Pay $brand fees", fill: "$bg" },
      {
        id: "card", type: "frame", fill: "#FFFFFF",
        children: [{ id: "inner", type: "ellipse", fill: ["$brand", "#000000"] }],
      },
      { id: "inst", type: "ref", ref: "card", descendants: { inner: { fill: "$brand" } } },
    ],
  }],
});

const updates = (ops: EditOp[]) => Object.fromEntries(ops.filter((o) => o.op === "update").map((o) => [o.id as string, o.props]));

describe("variable references", () => {
  it("counts each node once, matching whole values at any depth", () => {
    const usage = variableUsage(doc());
    expect(Object.fromEntries(usage)).toEqual({ brand: 4, "brand-dark": 1, bg: 1 });
  });

  it("rewrites whole values only and leaves look-alikes alone", () => {
    const ops = referenceUpdates(doc(), "brand", "$accent");
    expect(updates(ops)).toEqual({
      fill: { fill: "$accent", stroke: "$accent" },
      grad: { fill: { type: "gradient", colors: [{ color: "$accent", position: 0 }, { color: "#FFFFFF", position: 1 }] } },
      inner: { fill: ["$accent", "#000000"] },
      inst: { descendants: { inner: { fill: "$accent" } } },
    });
  });
});

describe("colour variable commands", () => {
  it("renames brand to accent: the definition moves and every reference follows", () => {
    const out = renameVariable(doc(), "brand", "accent");
    if ("refusal" in out) throw new Error(out.refusal);
    expect(out.ops[0]).toEqual({ op: "variables", variables: { brand: null, accent: { type: "color", value: "#FF0000" } } });
    const u = updates(out.ops);
    expect(Object.keys(u).sort()).toEqual(["fill", "grad", "inner", "inst"]);
    expect(u.dark).toBeUndefined();
    expect(u.words).toBeUndefined();
  });

  it.each([
    ["a space", "has space", "Variable names use letters, digits, dots, dashes and underscores."],
    ["empty", "", "Variable names use letters, digits, dots, dashes and underscores."],
    ["a leading $", "$x", "Variable names use letters, digits, dots, dashes and underscores."],
    ["a letter outside ASCII", "grün", "Variable names use letters, digits, dots, dashes and underscores."],
    ["a taken name", "brand-dark", "brand-dark is already a variable."],
    ["a taken name of another type", "spacing", "spacing is already a variable."],
  ])("refuses %s", (_what, to, refusal) => {
    expect(renameVariable(doc(), "brand", to)).toEqual({ refusal });
  });

  it("accepts dots, dashes, underscores and digits, and does nothing for the same name", () => {
    expect("ops" in renameVariable(doc(), "brand", "brand.primary_2-x")).toBe(true);
    expect(renameVariable(doc(), "brand", "brand")).toEqual({ ops: [] });
  });

  it("removes a used plain variable, writing its colour in its place", () => {
    const out = removeVariable(doc(), "brand");
    if ("refusal" in out) throw new Error(out.refusal);
    expect(out.ops[0]).toEqual({ op: "variables", variables: { brand: null } });
    expect(updates(out.ops).fill).toEqual({ fill: "#FF0000", stroke: "#FF0000" });
    expect(updates(out.ops).inst).toEqual({ descendants: { inner: { fill: "#FF0000" } } });
  });

  it.each([
    [1, "bg has a color per theme, and 1 layer uses it. Point them at another color first."],
    [3, "bg has a color per theme, and 3 layers use it. Point them at another color first."],
  ])("refuses to remove a themed variable used by %i layers", (n, refusal) => {
    expect(removeVariable(doc(), "bg", new Map([["bg", n]]))).toEqual({ refusal });
  });

  it("removes an unused themed variable", () => {
    expect(removeVariable(doc(), "bg", new Map())).toEqual({ ops: [{ op: "variables", variables: { bg: null } }] });
  });

  it.each([
    [{}, "color"],
    [{ color: {} }, "color-2"],
    [{ color: {}, "color-2": {}, "color-4": {} }, "color-3"],
  ])("names a new variable after %j as %s", (variables, name) => {
    expect(newVariableName({ variables })).toBe(name);
    expect(newVariable({ variables })).toEqual([{ op: "variables", variables: { [name]: { type: "color", value: "#000000" } } }]);
  });

  it("lists colour variables sorted, themed ones by their first value with each theme", () => {
    const rows = colourRows(doc());
    expect(rows.map((r) => [r.name, r.colour, r.usage])).toEqual([["bg", "#FAFAF7", 1], ["brand", "#FF0000", 4], ["brand-dark", "#880000", 1]]);
    expect(themedText(rows[0].themed!)).toBe("Themed: light #FAFAF7, dark #141414. Agents edit themed values for now.");
    const plainFirst = colourRows({ variables: { v: { type: "color", value: [{ value: "#111111" }, { value: "#222222", theme: { mode: "dark", size: "lg" } }] } } });
    expect(themedText(plainFirst[0].themed!)).toBe("Themed: default #111111, dark/lg #222222. Agents edit themed values for now.");
  });

  it.each([[0, "Unused"], [1, "1 layer"], [2, "2 layers"]])("shows usage %i as %s", (n, shown) => {
    expect(usageText(n)).toBe(shown);
  });
});

describe("text styles", () => {
  const styled = (): Obj => ({
    textStyles: { "Heading/H1": { fontFamily: "Inter", fontSize: "$h1" }, "Heading/H2": { fontSize: 20 }, Body: { fontSize: 14, lineHeight: 1.5, fontWeight: 500 } },
    variables: { h1: { type: "number", value: 32 } },
    children: [{
      id: "p", type: "page", children: [
        { id: "t1", type: "text", textStyle: "Body" },
        { id: "t2", type: "text", textStyle: "Heading/H1" },
        { id: "i1", type: "ref", ref: "c", textStyle: "Body" },
        { id: "i2", type: "ref", ref: "c", descendants: { a: { textStyle: "Body" }, b: { type: "text", id: "b", textStyle: "Heading/H1" } } },
      ],
    }],
  });

  it("counts nodes, instances, overrides and replacing overrides that name a style", () => {
    expect(Object.fromEntries(styleUsage(styled()))).toEqual({ Body: 3, "Heading/H1": 2 });
  });

  it("groups styles under the part before the last slash, sorted, filtered by the search", () => {
    const groups = styleGroups(styled());
    expect(groups.map((g) => [g.group, g.styles.map((s) => `${s.label}:${s.usage}`)])).toEqual([
      ["", ["Body:3"]], ["Heading", ["H1:2", "H2:0"]],
    ]);
    expect(styleGroups(styled(), "h2").map((g) => g.styles.map((s) => s.name))).toEqual([["Heading/H2"]]);
  });

  it.each([
    [{}, "Text style"],
    [{ "Text style": {} }, "Text style 2"],
    [{ "Text style": {}, "Text style 2": {} }, "Text style 3"],
  ])("names a new style after %j as %s", (textStyles, name) => {
    expect(newStyle({ textStyles })).toEqual([{ op: "textStyles", textStyles: { [name]: { fontFamily: "Inter", fontSize: 16, lineHeight: 1.4 } } }]);
  });

  it.each([
    ["", { refusal: "Style names cannot be empty or begin with $." }],
    ["   ", { refusal: "Style names cannot be empty or begin with $." }],
    ["$title", { refusal: "Style names cannot be empty or begin with $." }],
    ["Heading/H2", { refusal: "Heading/H2 is already a text style." }],
    ["Body", { ops: [] }],
    ["Copy/Body", { ops: [{ op: "textStyles", rename: { from: "Body", to: "Copy/Body" } }] }],
  ])("renaming Body to %j gives %j", (to, out) => {
    expect(renameStyle(styled(), "Body", to)).toEqual(out);
  });

  it("writes the whole style on a field change; an empty font removes the key", () => {
    const style = { fontFamily: "Inter", fontSize: 14 };
    expect(changeStyle("Body", style, "fontSize", 18)).toEqual([{ op: "textStyles", textStyles: { Body: { fontFamily: "Inter", fontSize: 18 } } }]);
    expect(changeStyle("Body", style, "fontFamily", undefined)).toEqual([{ op: "textStyles", textStyles: { Body: { fontSize: 14 } } }]);
    expect(removeStyle("Body")).toEqual([{ op: "textStyles", textStyles: { Body: null } }]);
  });

  it.each([
    [{ fontFamily: "Inter", fontSize: 14, lineHeight: 1.5, fontWeight: 500 }, "Inter · 14/1.5 · 500"],
    [{ fontFamily: "Inter", fontSize: "$h1" }, "Inter · 32 · 400"],
    [{ fontFamily: "Georgia", fontSize: 20, fontWeight: "bold" }, "Georgia · 20 · bold"],
  ])("summarises %j as %s", (style, summary) => {
    expect(styleSummary(style, { h1: { type: "number", value: 32 } })).toBe(summary);
  });
});
