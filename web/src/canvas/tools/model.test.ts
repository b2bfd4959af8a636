// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import type { DocNode } from "../../document/expand";
import { indexTree } from "../../editor/tree";
import type { Rect } from "../../geometry/viewport";
import { defaultName } from "../../editor/names";
import { dragRect, lineEnd, shapeOps, type PageContext } from "./shapes";
import { editedText, textEditOutcome } from "./textEdit";
import { editorTypography, effectiveTextValue, fontStack, resolveVariable, solidFill } from "./textValues";
import { isSystemFamily, linkServesFamily } from "./webFonts";

const page: DocNode[] = [
  { id: "f1", type: "frame", name: "Card", layout: "none", children: [{ id: "r3", type: "rectangle", name: "Rectangle 3" }] },
  {
    id: "row", type: "frame", name: "Row", layout: "horizontal",
    children: [
      { id: "a", type: "rectangle", name: "Rectangle 7" },
      { id: "abs", type: "rectangle", name: "Pinned", layoutPosition: "absolute" },
      { id: "b", type: "rectangle", name: "Rectangle x" },
    ],
  },
];
const boxes: Record<string, Rect> = {
  f1: { x: 100, y: 100, width: 400, height: 300 },
  r3: { x: 120, y: 120, width: 10, height: 10 },
  row: { x: 1000, y: 0, width: 300, height: 100 },
  a: { x: 1000, y: 0, width: 100, height: 100 },
  abs: { x: 1000, y: 0, width: 300, height: 100 },
  b: { x: 1100, y: 0, width: 100, height: 100 },
};
const ctx: PageContext = { ix: indexTree(page), page, boxOf: (id) => boxes[id] };

describe("default names", () => {
  it.each([
    ["Rectangle", "Rectangle 8"],
    ["Frame", "Frame 1"],
    ["Text", "Text 1"],
  ])("%s → %s", (base, want) => {
    expect(defaultName(base, page)).toBe(want);
  });

  it("counts only the exact base name, a space and a number", () => {
    const nodes = [{ name: "Rectangle 10a" }, { name: "Rectangle  4" }, { name: "rectangle 9" }, { name: "Rectangle 2" }];
    expect(defaultName("Rectangle", nodes)).toBe("Rectangle 3");
  });
});

describe("shape geometry", () => {
  it.each([
    ["a plain drag", { x: 10, y: 10 }, { x: 40, y: 30 }, false, false, { x: 10, y: 10, width: 30, height: 20 }],
    ["backwards", { x: 10, y: 10 }, { x: 0, y: 5 }, false, false, { x: 0, y: 5, width: 10, height: 5 }],
    ["Shift: a square", { x: 10, y: 10 }, { x: 40, y: 20 }, true, false, { x: 10, y: 10, width: 30, height: 30 }],
    ["Shift backwards", { x: 10, y: 10 }, { x: 0, y: 30 }, true, false, { x: -10, y: 10, width: 20, height: 20 }],
    ["Alt: from the centre", { x: 10, y: 10 }, { x: 40, y: 20 }, false, true, { x: -20, y: 0, width: 60, height: 20 }],
    ["Shift and Alt", { x: 10, y: 10 }, { x: 20, y: 15 }, true, true, { x: 0, y: 0, width: 20, height: 20 }],
  ])("%s", (_, a, b, shift, alt, want) => {
    expect(dragRect(a, b, shift, alt)).toEqual(want);
  });

  it("snaps a line to 45° with Shift", () => {
    const e = lineEnd({ x: 0, y: 0 }, { x: 10, y: 9 }, true);
    expect(e.x).toBeCloseTo(e.y, 9);
    expect(Math.hypot(e.x, e.y)).toBeCloseTo(Math.hypot(10, 9), 9);
    const h = lineEnd({ x: 0, y: 0 }, { x: 10, y: 2 }, true);
    expect(h.y).toBeCloseTo(0, 9);
    expect(lineEnd({ x: 0, y: 0 }, { x: 10, y: 2 }, false)).toEqual({ x: 10, y: 2 });
  });
});

describe("shape inserts", () => {
  it("a rectangle click inside a frame: 100 × 100 at the click point relative to it", () => {
    expect(shapeOps({ tool: "rectangle", start: { x: 150, y: 170 }, end: null, shift: false, alt: false }, "f1", ctx)).toEqual([
      { op: "insert", parent: "f1", node: { type: "rectangle", name: "Rectangle 8", fill: "#D9D9D9", width: 100, height: 100, x: 50, y: 70 } },
    ]);
  });

  it("inside an auto-layout frame: at the index matching its centre, without x and y", () => {
    // Centre 1140: "a" (centre 1050) comes before, "abs" is skipped, "b" (centre 1150) is at index 2.
    const [op] = shapeOps({ tool: "ellipse", start: { x: 1090, y: 0 }, end: null, shift: false, alt: false }, "row", ctx);
    expect(op).toEqual({ op: "insert", parent: "row", index: 2, node: { type: "ellipse", name: "Ellipse 1", fill: "#D9D9D9", width: 100, height: 100 } });
  });

  it("on the page: a dragged frame at rounded canvas coordinates", () => {
    const [op] = shapeOps({ tool: "frame", start: { x: -10.4, y: 5.6 }, end: { x: 50.2, y: 100 }, shift: false, alt: false }, "document", ctx);
    expect(op).toEqual({
      op: "insert", parent: "document",
      node: { type: "frame", name: "Frame 1", layout: "none", fill: "#FFFFFF", clip: true, width: 61, height: 94, x: -10, y: 6 },
    });
  });

  it("a line click is 100 long to the right; a dragged line runs through both points", () => {
    const [op] = shapeOps({ tool: "line", start: { x: 10, y: 20 }, end: null, shift: false, alt: false }, "document", ctx);
    expect(op.node).toEqual({ type: "path", name: "Line 1", geometry: "M 0 0.5 L 100 0.5", width: 100, height: 1, stroke: "#000000", strokeWidth: 1, x: 10, y: 20 });
    const [d] = shapeOps({ tool: "line", start: { x: 0, y: 0 }, end: { x: -30, y: 40 }, shift: false, alt: false }, "document", ctx);
    expect(d.node).toMatchObject({ geometry: "M 30 0 L 0 40", width: 30, height: 40, x: -30, y: 0 });
  });
});

describe("text editing outcomes", () => {
  const existing = { kind: "existing" as const, id: "t1", content: "Hello" };
  it.each([
    ["cleared: the node is deleted", "", [{ op: "delete", id: "t1" }], true],
    ["only spaces: deleted too", "   \n", [{ op: "delete", id: "t1" }], true],
    ["unchanged: nothing is sent", "Hello\n", [], false],
    ["changed: content", "Hello\nworld", [{ op: "update", id: "t1", props: { content: "Hello\nworld" } }], false],
  ])("existing text %s", (_, text, ops, clear) => {
    expect(textEditOutcome(existing, text, ctx)).toEqual({ ops, clearSelection: clear });
  });

  it("a new text of only spaces creates nothing", () => {
    expect(textEditOutcome({ kind: "new", parent: "document", at: { x: 0, y: 0 }, width: null }, "   ", ctx).ops).toEqual([]);
  });

  it("a new text at a point has auto width; a drawn box gives width and fixed-width", () => {
    const [p] = textEditOutcome({ kind: "new", parent: "f1", at: { x: 110, y: 130.4 }, width: null }, "Hi\n", ctx).ops;
    expect(p).toEqual({ op: "insert", parent: "f1", node: { type: "text", name: "Text 1", fontSize: 16, fontFamily: "Inter", fill: "#000000", content: "Hi", x: 10, y: 30 } });
    const [d] = textEditOutcome({ kind: "new", parent: "document", at: { x: 5, y: 6 }, width: 180.6 }, "Wide", ctx).ops;
    expect(d.node).toMatchObject({ content: "Wide", width: 181, textGrowth: "fixed-width", x: 5, y: 6 });
  });

  it("drops one trailing line break only", () => {
    expect(editedText("a\n\n")).toBe("a\n");
    expect(editedText("a\r\n")).toBe("a");
  });
});

describe("effective text values", () => {
  const tctx = {
    variables: {
      "h1-size": { type: "number", value: 40 },
      brand: { type: "string", value: [{ value: "Playfair Display", theme: { mode: "light" } }, { value: "Lora", theme: { mode: "dark" } }] },
      ink: { type: "color", value: "#112233" },
    },
    textStyles: { Heading: { fontFamily: "$brand", fontSize: "$h1-size", fontWeight: 700, lineHeight: 1.2 } },
  };
  const node = { type: "text", textStyle: "Heading", fontSize: null, letterSpacing: 2, fill: "$ink" };

  it.each([
    ["a style value through a themed variable: its first entry", "fontFamily", "Playfair Display"],
    ["a null own value falls back to the style, through a variable", "fontSize", 40],
    ["the node's own value", "letterSpacing", 2],
    ["a style value", "fontWeight", 700],
    ["unset", "fontStyle", undefined],
  ] as const)("%s", (_, key, want) => {
    expect(effectiveTextValue(node, key, tctx)).toEqual(want);
  });

  it("leaves unknown variables and non-references alone", () => {
    expect(resolveVariable("$nope", tctx.variables)).toBe("$nope");
    expect(resolveVariable(12, tctx.variables)).toBe(12);
  });

  it("the editor's typography: size and spacing × zoom, the family from the style, the fill colour", () => {
    const t = editorTypography(node, tctx, 2);
    expect(t).toMatchObject({
      fontSize: 80, fontFamily: '"Playfair Display", Inter, system-ui, sans-serif', fontWeight: "700",
      lineHeight: "1.2", letterSpacing: 4, textAlign: "left", color: "#112233", wrap: false,
    });
    expect(editorTypography({ type: "text", textGrowth: "fixed-width", textAlign: "center" }, {}, 1)).toMatchObject({
      fontSize: 14, fontFamily: "Inter, system-ui, sans-serif", lineHeight: "normal", textAlign: "center", color: "#000000", wrap: true,
    });
  });

  it.each([
    ["#FF0000", "#FF0000"],
    [[{ type: "color", color: "#00FF00" }], "#00FF00"],
    [{ type: "gradient" }, "#000000"],
    [undefined, "#000000"],
  ])("solid fill of %j", (fill, want) => {
    expect(solidFill(fill)).toBe(want);
  });

  it("quotes the first family of a list", () => {
    expect(fontStack("'Roboto Slab', serif")).toBe('"Roboto Slab", Inter, system-ui, sans-serif');
  });
});

describe("web fonts", () => {
  it.each([["Arial", true], ["'Helvetica Neue', sans-serif", true], ["system-ui", true], ["Inter", false], ["Playfair Display", false]])(
    "%s is a system family: %s", (f, want) => {
      expect(isSystemFamily(f)).toBe(want);
    });

  it("matches a stylesheet address by its family parameter", () => {
    const href = "https://fonts.example/css2?family=Playfair+Display:wght@700&family=Inter:wght@400&display=swap";
    expect(linkServesFamily(href, "Playfair Display")).toBe(true);
    expect(linkServesFamily(href, '"Inter", sans-serif')).toBe(true);
    expect(linkServesFamily(href, "Lora")).toBe(false);
  });
});

describe("adopting the frames' font links", () => {
  it("copies a frame's stylesheet link for the family once, and none for a system family", async () => {
    const { adoptFontLinks } = await import("./webFonts");
    // The test environment would load stylesheets; nothing here may leave the machine.
    const settings = (window as unknown as { happyDOM?: { settings: { disableCSSFileLoading: boolean } } }).happyDOM?.settings;
    if (settings) settings.disableCSSFileLoading = true;
    const frameDoc = document.implementation.createHTMLDocument("frame");
    const link = frameDoc.createElement("link");
    link.rel = "stylesheet";
    link.setAttribute("href", "http://127.0.0.1:9/css2?family=Lora:wght@400&display=swap");
    frameDoc.head.appendChild(link);
    const page = document.implementation.createHTMLDocument("page");
    expect(adoptFontLinks("Arial", [frameDoc], page)).toBe(0);
    expect(adoptFontLinks("Playfair Display", [frameDoc], page)).toBe(0);
    expect(adoptFontLinks("Lora", [frameDoc], page)).toBe(1);
    expect(adoptFontLinks("Lora", [frameDoc], page)).toBe(0);
    expect(page.head.querySelectorAll("link[data-vantle-font]").length).toBe(1);
  });
});
