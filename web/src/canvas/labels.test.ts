import { describe, expect, it } from "vitest";
import { labelSize, labelText, nearView, placeLabels, type LabelInput } from "./labels";
import { contrastRatio, paletteFor } from "./palette";
import { intersects, type Rect } from "../geometry/viewport";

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

  // The rule spelt out plainly, every frame against every other: the indexed placement must give
  // the same labels on crowded, overlapping, huge and far-apart layouts.
  it("places the same labels as checking every frame against every other", () => {
    const strict = (r: Rect): Rect => ({ x: r.x + 0.01, y: r.y + 0.01, width: Math.max(0, r.width - 0.02), height: Math.max(0, r.height - 0.02) });
    const label = (r: Rect): Rect => ({ x: r.x, y: r.y - 20, width: r.width, height: 16 });
    const plain = (frames: LabelInput[]) => {
      const placed = new Map<string, Rect>();
      const shown = frames.filter((f) => !f.pending);
      for (const f of shown) if (f.selected || f.hovered) placed.set(f.id, label(f.screen));
      for (const f of shown) {
        if (placed.has(f.id) || f.screen.width < 48) continue;
        const r = label(f.screen);
        let clear = true;
        for (const o of placed.values()) if (intersects(strict(r), strict(o))) clear = false;
        for (const g of shown) {
          if (!clear) break;
          if (g.id === f.id || intersects(strict(g.screen), strict(f.screen))) continue;
          if (intersects(strict(r), strict(g.screen))) clear = false;
        }
        if (clear) placed.set(f.id, r);
      }
      return placed;
    };
    let seed = 7;
    const rnd = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
    for (const spread of [300, 3000, 300000]) {
      const frames: LabelInput[] = [];
      for (let i = 0; i < 400; i++) {
        const huge = i % 97 === 0;
        frames.push(frame(`f${i}`, rnd() * spread - spread / 2, rnd() * spread - spread / 2,
          huge ? 500000 : 10 + rnd() * 300, huge ? 400000 : 10 + rnd() * 200,
          { selected: i % 53 === 0, hovered: i === 11, pending: i % 41 === 0 }));
      }
      expect(placeLabels(frames)).toEqual(plain(frames));
    }
  });

  it("names frames and shows sizes on wide ones", () => {
    expect(labelText("Hero", "frame", false)).toBe("Hero");
    expect(labelText("", "frame", true)).toBe("Generating: frame");
    expect(labelSize(161, { x: 0, y: 0, width: 1439.6, height: 900.2 })).toBe("1440 × 900");
    expect(labelSize(160, { x: 0, y: 0, width: 10, height: 10 })).toBeNull();
  });
});

describe("frames near the view", () => {
  const view = { width: 800, height: 600 };
  it.each([
    ["inside", { x: 10, y: 10, width: 50, height: 50 }, view, true],
    ["overlapping the left edge", { x: -40, y: 10, width: 50, height: 50 }, view, true],
    ["within the margin above", { x: 10, y: -140, width: 50, height: 50 }, view, true],
    ["beyond the margin to the right", { x: 901, y: 10, width: 50, height: 50 }, view, false],
    ["beyond the margin below", { x: 10, y: 701, width: 50, height: 50 }, view, false],
    ["far left, ending short of the margin", { x: -400, y: 10, width: 299, height: 50 }, view, false],
    ["anywhere while the view size is unknown", { x: 5000, y: 5000, width: 50, height: 50 }, null, true],
  ])("%s", (_, screen, v, want) => {
    expect(nearView(screen, v)).toBe(want);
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
