import { describe, expect, it } from "vitest";
import { exportFileName, layerBaseName, nextRow, planFiles } from "./formats";

describe("exportFileName", () => {
  it.each([
    ["Card", "png", 2, "Card@2x.png"],
    ["Card", "png", 1, "Card.png"],
    ["Card", "webp", 0.5, "Card@0.5x.webp"],
    ["Layer", "jpeg", 1, "Layer.jpg"],
    ["Layer", "jpeg", 3, "Layer@3x.jpg"],
    ["Icon", "svg", 2, "Icon.svg"],
    ["Doc", "pdf", 4, "Doc.pdf"],
  ])("%s as %s at %s → %s", (base, format, scale, want) => {
    expect(exportFileName(base, format, scale)).toBe(want);
  });

  it.each([
    ["  Card  ", "Card"],
    ["", "Layer"],
    ["   ", "Layer"],
    [undefined, "Layer"],
  ])("the layer name %j gives the base %j", (name, want) => {
    expect(layerBaseName(name)).toBe(want);
  });
});

describe("nextRow", () => {
  it.each([
    ["no rows", [], { format: "png", scale: 1 }],
    ["the next larger scale", [{ format: "png", scale: 1 }], { format: "png", scale: 2 }],
    ["from half size", [{ format: "webp", scale: 0.5 }], { format: "webp", scale: 1 }],
    ["the largest stays", [{ format: "jpeg", scale: 4 }], { format: "jpeg", scale: 4 }],
    ["only the last row counts", [{ format: "png", scale: 3 }, { format: "jpeg", scale: 1 }], { format: "jpeg", scale: 2 }],
    ["png at 1 after a vector row", [{ format: "png", scale: 2 }, { format: "svg", scale: 1 }], { format: "png", scale: 1 }],
    ["png at 1 after pdf", [{ format: "pdf", scale: 1 }], { format: "png", scale: 1 }],
  ])("%s", (_, rows, want) => {
    expect(nextRow(rows)).toEqual(want);
  });
});

describe("planFiles", () => {
  const names = (layers: { id: string; name: unknown }[], rows: { format: string; scale: number }[]) =>
    planFiles(layers, rows).map((f) => f.fileName);

  it.each([
    ["two Cards at 2x", [{ id: "a", name: "Card" }, { id: "b", name: "Card" }], [{ format: "png", scale: 2 }], ["Card@2x.png", "Card 2@2x.png"]],
    ["names clash without regard to case", [{ id: "a", name: "Card" }, { id: "b", name: "card" }], [{ format: "png", scale: 2 }],
      ["Card@2x.png", "card 2@2x.png"]],
    ["three of one name", [{ id: "a", name: "X" }, { id: "b", name: "X" }, { id: "c", name: "x" }], [{ format: "svg", scale: 1 }],
      ["X.svg", "X 2.svg", "x 3.svg"]],
    ["rows of one layer do not clash", [{ id: "a", name: "Card" }], [{ format: "png", scale: 1 }, { format: "png", scale: 2 }],
      ["Card.png", "Card@2x.png"]],
    ["a numbered name already taken", [{ id: "a", name: "Card 2" }, { id: "b", name: "Card" }, { id: "c", name: "Card" }],
      [{ format: "png", scale: 1 }], ["Card 2.png", "Card.png", "Card 3.png"]],
    ["unnamed layers", [{ id: "a", name: "" }, { id: "b", name: undefined }], [{ format: "jpeg", scale: 1 }], ["Layer.jpg", "Layer 2.jpg"]],
  ])("%s", (_, layers, rows, want) => {
    expect(names(layers, rows)).toEqual(want);
  });

  it("keeps each file's layer, format and scale", () => {
    expect(planFiles([{ id: "a", name: "A" }, { id: "b", name: "B" }], [{ format: "webp", scale: 3 }])).toEqual([
      { layerId: "a", fileName: "A@3x.webp", format: "webp", scale: 3 },
      { layerId: "b", fileName: "B@3x.webp", format: "webp", scale: 3 },
    ]);
  });
});
