import { describe, expect, it } from "vitest";
import { deviceOf, screenView, scrollingNote, visibleHeight, type Device } from "./device";

describe("screen device and visible height", () => {
  const cases: Array<[w: number, h: number, device: Device, visible: number, scrolls: boolean]> = [
    [390, 2000, "phone", 844, true],
    [390, 600, "phone", 600, false],
    [600, 1300, "phone", 1298, true], // the last phone width, scaled viewport round(600 × 844 / 390)
    [601, 1000, "tablet", 860, true],
    [1024, 768, "tablet", 768, false], // 4:3 but width decides first
    [834, 2000, "tablet", 1194, true],
    [1920, 1080, "slide", 1080, false],
    [1600, 1200, "slide", 1200, false],
    [1920, 1090, "slide", 1090, false], // within 1 % of 16:9
    [1920, 1100, "desktop", 1100, false], // just outside 1 %, fits under round(1920 × 900 / 1440) = 1200
    [1440, 2000, "desktop", 900, true],
    [1440, 0, "desktop", 0, false],
    [1280, 4000, "desktop", 800, true],
  ];
  it.each(cases)("%i × %i is a %s screen showing %i", (w, h, device, visible, scrolls) => {
    expect(deviceOf(w, h)).toBe(device);
    expect(visibleHeight(w, h)).toBe(visible);
    expect(screenView(w, h)).toEqual({ device, viewport: { width: w, height: visible }, scrolls });
  });

  it("writes the scrolling note with the viewport", () => {
    expect(scrollingNote(390, 2000)).toBe("Scrolls in Present · viewport 390 × 844");
    expect(scrollingNote(1920, 1080)).toBe("Fits without scrolling");
    expect(scrollingNote(1440, 2000)).toBe("Scrolls in Present · viewport 1440 × 900");
  });
});
