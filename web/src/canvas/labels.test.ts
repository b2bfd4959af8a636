import { describe, expect, it } from "vitest";
import { labelSize, labelText, placeLabels, type LabelInput } from "./labels";
import { contrastRatio, paletteFor } from "./palette";

const frame = (id: string, x: number, y: number, width: number, height = 100, extra: Partial<LabelInput> = {}): LabelInput => ({
  id, screen: { x, y, width, height }, selected: false, hovered: false, pending: false, ...extra,
});

describe("frame labels", () => {
  it("places labels 20 px above frames wide enough and clear of others", () => {
    const placed = placeLabels([
      frame("a", 0, 100, 200),
      frame("narrow", 300, 100, 40),
      frame("under", 500, 90, 100),
      frame("above", 500, 0, 100, 80),
      frame("pending", 800, 100, 200, 100, { pending: true }),
    ]);
    expect(placed.get("a")).toEqual({ x: 0, y: 80, width: 200, height: 16 });
    expect(placed.has("narrow")).toBe(false);
    expect(placed.has("under")).toBe(false); // its label would cover the frame above
    expect(placed.has("above")).toBe(true);
    expect(placed.has("pending")).toBe(false);
  });

  it("always labels selected and hovered frames, and skips labels overlapping them", () => {
    const placed = placeLabels([
      frame("other", 0, 100, 200),
      frame("sel", 20, 100, 30, 100, { selected: true }),
    ]);
    expect(placed.has("sel")).toBe(true);
    expect(placed.has("other")).toBe(false);
  });

  it("names frames and shows sizes on wide ones", () => {
    expect(labelText("Hero", "frame", false)).toBe("Hero");
    expect(labelText("", "frame", true)).toBe("Generating: frame");
    expect(labelSize(161, { x: 0, y: 0, width: 1439.6, height: 900.2 })).toBe("1440 × 900");
    expect(labelSize(160, { x: 0, y: 0, width: 10, height: 10 })).toBeNull();
  });
});

describe("label palettes", () => {
  it.each([
    { bg: "#0A0A0C", want: "dark" },
    { bg: "#fff", want: "light" },
    { bg: "#FFFFFF", want: "light" },
    { bg: "#222", want: "dark" },
    { bg: "rgb(255,255,255)", want: "dark" },
    { bg: null, want: "dark" },
  ])("$bg takes the $want palette", ({ bg, want }) => {
    expect(paletteFor(bg)).toBe(want);
  });

  it("computes the contrast ratio", () => {
    expect(contrastRatio([0, 0, 0], [255, 255, 255])).toBeCloseTo(21);
  });
});
