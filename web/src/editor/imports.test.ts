import { describe, expect, it } from "vitest";
import { fitImage, imageName, importedText, isFigmaClipboard, rowAt, sortFiles, toBase64 } from "./imports";

describe("image names", () => {
  it.each([
    ["photo.png", "photo"],
    ["image.png", "Image"],
    [".png", "Image"],
    ["archive.tar.gz", "archive.tar"],
    ["noext", "noext"],
  ])("%s is named %s", (file, want) => {
    expect(imageName(file)).toBe(want);
  });
});

describe("files", () => {
  it("sorts images and Figma files and drops the rest", () => {
    const files = [
      { name: "a.png", type: "image/png" },
      { name: "b.JPG", type: "" },
      { name: "c.fig", type: "application/octet-stream" },
      { name: "d.txt", type: "text/plain" },
      { name: "e.bmp", type: "image/bmp" },
      { name: "f.svg", type: "image/svg+xml" },
    ];
    const { images, figma } = sortFiles(files);
    expect(images.map((f) => f.name)).toEqual(["a.png", "b.JPG", "f.svg"]);
    expect(figma.map((f) => f.name)).toEqual(["c.fig"]);
  });

  it("recognises Figma clipboard HTML only with both markers", () => {
    expect(isFigmaClipboard("<span data-metadata=\"<!--(figmeta)x(/figmeta)-->\"></span><span data-buffer=\"<!--(figma)y(/figma)-->\"></span>")).toBe(true);
    expect(isFigmaClipboard("<p>(figma) only</p>")).toBe(false);
  });
});

describe("sizes and rows", () => {
  it.each([
    { name: "a small image keeps its size", natural: { width: 100, height: 50 }, zoom: 1, want: { width: 100, height: 50 } },
    { name: "a wide image fits half the width", natural: { width: 2000, height: 500 }, zoom: 1, want: { width: 400, height: 100 } },
    { name: "a tall image fits half the height", natural: { width: 300, height: 1200 }, zoom: 1, want: { width: 75, height: 300 } },
    { name: "zoomed out, the visible canvas is larger", natural: { width: 2000, height: 500 }, zoom: 0.5, want: { width: 800, height: 200 } },
    { name: "never below 1", natural: { width: 10000, height: 1 }, zoom: 1, want: { width: 400, height: 1 } },
  ])("$name", ({ natural, zoom, want }) => {
    expect(fitImage(natural, { width: 800, height: 600 }, zoom)).toEqual(want);
  });

  it("stands rectangles in a row 20 apart, centred on the point", () => {
    const rects = rowAt([{ width: 100, height: 50 }, { width: 60, height: 80 }], { x: 500, y: 300 });
    expect(rects).toEqual([
      { x: 410, y: 275, width: 100, height: 50 },
      { x: 530, y: 260, width: 60, height: 80 },
    ]);
  });
});

describe("base64", () => {
  it.each([0, 1, 2, 3, 49151, 49152, 49153, 200_000])("matches the reference for %i bytes", (n) => {
    const bytes = new Uint8Array(n);
    for (let i = 0; i < n; i++) bytes[i] = (i * 7919 + 13) & 0xff;
    expect(toBase64(bytes)).toBe(Buffer.from(bytes).toString("base64"));
  });
});

describe("Figma result texts", () => {
  it.each([
    { r: { layers: 1, pages: 0, ids: ["a"], warnings: null }, title: "Imported 1 layer from Figma" },
    { r: { layers: 5, pages: 0, ids: [], warnings: [] }, title: "Imported 5 layers from Figma" },
    { r: { layers: 9, pages: 2, ids: [], warnings: ["a.", "b.", "c.", "d."] }, title: "Imported 9 layers on 2 pages from Figma", description: "a. b. c." },
  ])("$title", ({ r, title, description }) => {
    expect(importedText(r)).toEqual(description ? { title, description } : { title });
  });
});
