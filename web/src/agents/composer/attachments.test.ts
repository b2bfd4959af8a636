import { describe, expect, it } from "vitest";
import { appended, check, fitted, isSvgDocument, needsPreparing, pastedFiles, preparedName, sizeText } from "./attachments";

const file = (name: string, type: string, size = 10) => new File([new Uint8Array(size)], name, { type });

describe("attachment rules", () => {
  it.each([
    ["notes.md", "text/markdown", 100, null],
    ["notes.markdown", "", 100, null],
    ["data.csv", "text/csv", 204_800, null],
    ["data.csv", "text/csv", 204_801, "data.csv is over 200 KB. Attach the part the design needs."],
    ["logo.svg", "image/svg+xml", 300_000, "logo.svg is over 200 KB. Attach the part the design needs."],
    ["shot.png", "image/png", 5_000_000, null],
    ["clip.mp4", "video/mp4", 10, "Attach images, or .md, .txt, .csv, .json or .svg files."],
    ["archive.zip", "application/zip", 10, "Attach images, or .md, .txt, .csv, .json or .svg files."],
  ])("%s (%s, %i bytes)", (name, type, size, refusal) => {
    const run = () => check(file(name, type, size));
    if (refusal) expect(run).toThrow(refusal);
    else expect(run).not.toThrow();
  });

  it("keeps PNG, JPEG and WebP up to 2 MiB and prepares every other image", () => {
    expect(needsPreparing(file("a.png", "image/png", 2_097_152))).toBe(false);
    expect(needsPreparing(file("a.png", "image/png", 2_097_153))).toBe(true);
    expect(needsPreparing(file("a.webp", "image/webp", 100))).toBe(false);
    expect(needsPreparing(file("a.gif", "image/gif", 100))).toBe(true);
    expect(needsPreparing(file("a.svg", "image/svg+xml", 100))).toBe(false);
    expect(needsPreparing(file("a.md", "text/markdown", 3_000_000))).toBe(false);
  });

  it("fits the longer side to 2048 without enlarging, and names the result", () => {
    expect(fitted(4000, 3000)).toEqual({ width: 2048, height: 1536 });
    expect(fitted(300, 5000)).toEqual({ width: 123, height: 2048 });
    expect(fitted(100000, 10)).toEqual({ width: 2048, height: 1 });
    expect(fitted(800, 600)).toEqual({ width: 800, height: 600 });
    expect(preparedName("holiday.photo.heic", "webp")).toBe("holiday.photo.webp");
    expect(preparedName("photo", "jpg")).toBe("photo.jpg");
    expect(preparedName("", "webp")).toBe("image.webp");
  });

  it("keeps at most four, the earlier ones first", () => {
    const old = [file("1.png", "image/png"), file("2.png", "image/png"), file("3.png", "image/png")];
    expect(appended(old, [file("4.png", "image/png"), file("5.png", "image/png")]).map((f) => f.name)).toEqual(["1.png", "2.png", "3.png", "4.png"]);
    expect(sizeText(100)).toBe("1 KB");
    expect(sizeText(10_700)).toBe("10 KB");
  });
});

describe("pasting", () => {
  it("numbers generic image names after the existing attachments and drops the extra image.png", () => {
    expect(pastedFiles([file("image.png", "image/png")], "", 0).map((f) => f.name)).toEqual(["Pasted image 1.png"]);
    expect(pastedFiles([file("", "image/jpeg")], "", 2).map((f) => [f.name, f.type])).toEqual([["Pasted image 3.jpg", "image/jpeg"]]);
    expect(pastedFiles([file("brief.md", "text/markdown"), file("image.png", "image/png")], "", 0).map((f) => f.name)).toEqual(["brief.md"]);
    expect(pastedFiles([file("movie.mov", "video/quicktime")], "plain words", 0)).toEqual([]);
  });

  it("takes a whole SVG document, after a declaration, comments and a doctype, as a file", () => {
    const svg = '<?xml version="1.0"?>\n<!-- logo -->\n<!DOCTYPE svg>\n<svg xmlns="http://www.w3.org/2000/svg"><rect/></svg>\n';
    const [f] = pastedFiles([], svg, 1);
    expect([f.name, f.type]).toEqual(["Pasted SVG 2.svg", "image/svg+xml"]);
    expect(isSvgDocument("<svg><g/></svg>")).toBe(true);
    expect(isSvgDocument("Look: <svg></svg>")).toBe(false);
    expect(isSvgDocument("<svg></svg> and more")).toBe(false);
    expect(isSvgDocument("<svgx></svgx>")).toBe(false);
  });
});
