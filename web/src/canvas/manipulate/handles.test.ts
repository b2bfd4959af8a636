import { describe, expect, it } from "vitest";
import type { DocNode } from "../../document/expand";
import { badgeText, handlePoint, radiusHandles, resizable, resizeHandles, rotationZoneRect, spacingHandles } from "./handles";

// Canvas size 100 × 60 seen at two zooms: handles depend on the size on screen.
describe("resizeHandles", () => {
  it.each<[string, number, number, number, string[]]>([
    ["all eight at zoom 1 once both sides reach 40", 100, 60, 1, ["nw", "n", "ne", "e", "se", "s", "sw", "w"]],
    ["no e and w below a height of 40 px", 100, 30, 1, ["nw", "n", "ne", "se", "s", "sw"]],
    ["at zoom 0.5 the same node loses e and w", 100, 60, 0.5, ["nw", "n", "ne", "se", "s", "sw"]],
    ["at zoom 0.3 only the corners", 100, 60, 0.3, ["nw", "ne", "se", "sw"]],
    ["at zoom 0.2 none (below 14 px)", 100, 60, 0.2, []],
    ["exactly 14 px keeps the corners", 14, 14, 1, ["nw", "ne", "se", "sw"]],
  ])("%s", (_, w, h, zoom, want) => {
    expect(resizeHandles(w * zoom, h * zoom)).toEqual(want);
  });

  it("places handles on the corners and side middles", () => {
    expect(handlePoint("nw", 80, 40)).toEqual({ x: 0, y: 0 });
    expect(handlePoint("e", 80, 40)).toEqual({ x: 80, y: 20 });
    expect(handlePoint("s", 80, 40)).toEqual({ x: 40, y: 40 });
  });

  it("rotation zones sit 16 px outside the corners", () => {
    expect(rotationZoneRect("nw", 80, 40)).toEqual({ x: -16, y: -16, width: 16, height: 16 });
    expect(rotationZoneRect("se", 80, 40)).toEqual({ x: 80, y: 40, width: 16, height: 16 });
  });

  it.each([
    [{ canEdit: true, pending: false, locked: false }, true],
    [{ canEdit: false, pending: false, locked: false }, false],
    [{ canEdit: true, pending: true, locked: false }, false],
    [{ canEdit: true, pending: false, locked: true }, false],
  ])("resizable %j → %s", (f, want) => {
    expect(resizable(f)).toBe(want);
  });
});

describe("radiusHandles", () => {
  const rect = (cornerRadius?: unknown): DocNode => ({ id: "r", type: "rectangle", cornerRadius });
  it.each<[string, DocNode, number, number, number, Array<[string, number, number]>]>([
    ["square corners: inset 12", rect(), 100, 100, 1, [["nw", 12, 12], ["ne", 88, 12], ["se", 88, 88], ["sw", 12, 88]]],
    ["radius × zoom at zoom 1", rect(20), 100, 100, 1, [["nw", 20, 20], ["ne", 80, 20], ["se", 80, 80], ["sw", 20, 80]]],
    ["radius × zoom at zoom 2", rect(20), 200, 200, 2, [["nw", 40, 40], ["ne", 160, 40], ["se", 160, 160], ["sw", 40, 160]]],
    ["at most half the shorter side − 4", rect([0, 100, 0, 0]), 120, 60, 1, [["nw", 12, 12], ["ne", 94, 26], ["se", 108, 48], ["sw", 12, 48]]],
  ])("%s", (_, node, w, h, zoom, want) => {
    expect(radiusHandles(node, w, h, zoom).map((r) => [r.corner, r.at.x, r.at.y])).toEqual(want);
  });

  it.each<[string, DocNode, number]>([
    ["below 48 px", rect(), 47],
    ["an ellipse", { id: "e", type: "ellipse" }, 100],
    ["a text", { id: "t", type: "text" }, 100],
  ])("none for %s", (_, node, side) => {
    expect(radiusHandles(node, side, side, 1)).toEqual([]);
  });

  it("a frame of 60 canvas px has them at zoom 1 but not at zoom 0.5", () => {
    const f: DocNode = { id: "f", type: "frame" };
    expect(radiusHandles(f, 60, 60, 1)).toHaveLength(4);
    expect(radiusHandles(f, 30, 30, 0.5)).toHaveLength(0);
  });
});

describe("spacingHandles", () => {
  const kids = [{ id: "a" }, { id: "b" }, { id: "c" }];
  const boxes = [{ x: 10, y: 10, width: 40, height: 40 }, { x: 60, y: 10, width: 40, height: 40 }, { x: 110, y: 10, width: 40, height: 40 }];
  const frame = (extra: Partial<DocNode> = {}): DocNode => ({ id: "f", type: "frame", layout: "horizontal", padding: [10, 0, 10, 10], gap: 10, children: kids, ...extra });

  it("padding handles on the sides with padding, inset by half the side on screen (at least 8)", () => {
    const at1 = spacingHandles(frame(), 200, 100, 1, 0, boxes);
    expect(at1.padding.map((p) => [p.side, p.at.x, p.at.y])).toEqual([["top", 100, 8], ["bottom", 100, 92], ["left", 8, 50]]);
    const at4 = spacingHandles(frame(), 800, 400, 4, 0, boxes);
    expect(at4.padding.map((p) => [p.side, p.at.x, p.at.y])).toEqual([["top", 400, 20], ["bottom", 400, 380], ["left", 20, 200]]);
    expect(at4.padding[0].band).toEqual({ x: 0, y: 0, width: 800, height: 40 });
  });

  it("gap handles in the middle of each gap, at two zooms", () => {
    expect(spacingHandles(frame(), 200, 100, 1, 0, boxes).gaps.map((g) => g.at)).toEqual([{ x: 55, y: 50 }, { x: 105, y: 50 }]);
    expect(spacingHandles(frame(), 400, 200, 2, 0, boxes).gaps.map((g) => g.at)).toEqual([{ x: 110, y: 100 }, { x: 210, y: 100 }]);
  });

  it.each<[string, Partial<DocNode>, number, number, number, number]>([
    ["below 64 px on screen", {}, 200, 63, 0, 0],
    ["a rotated frame", { rotation: 10 }, 200, 100, 10, 0],
    ["no auto layout", { layout: "none" }, 200, 100, 0, 0],
    ["gaps spread by space_between", { justifyContent: "space_between" }, 200, 100, 0, 3],
    ["gaps spread by space_around", { justifyContent: "space_around" }, 200, 100, 0, 3],
    ["a gap bound to a variable", { gap: "$gap" }, 200, 100, 0, 3],
    ["a padding bound to a variable", { padding: "$pad" }, 200, 100, 0, 2],
  ])("%s", (_, extra, w, h, rotation, want) => {
    const s = spacingHandles(frame(extra), w, h, 1, rotation, boxes);
    expect(s.padding.length + s.gaps.length).toBe(want);
  });
});

describe("badgeText", () => {
  it.each<[Parameters<typeof badgeText>[1], string]>([
    [{}, "121 × 40"],
    [{ angle: 15 }, "15°"],
    [{ angle: -0.004 }, "0°"],
    [{ radius: 8 }, "Radius 8"],
    [{ spacing: "Gap 12" }, "Gap 12"],
    [{ spacing: "Padding 4" }, "Padding 4"],
  ])("%j → %s", (s, want) => {
    expect(badgeText({ width: 120.6, height: 40.2 }, s)).toBe(want);
  });
});
