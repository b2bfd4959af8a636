import { describe, expect, it } from "vitest";
import { chromeKind, layoutScreen, overlayPlace, stageColour } from "./layout";

describe("screen layout", () => {
  it.each([
    // A 390 × 2000 phone: visible height 844, bezel 10 on each side.
    { name: "phone", stage: { width: 1200, height: 800 }, box: { width: 390, height: 2000 }, device: "auto", fs: false,
      scale: (800 - 64) / (844 + 20), kind: "phone", screenY: 10 },
    // A 1440 × 900 desktop under a 40 px browser bar.
    { name: "desktop", stage: { width: 1200, height: 800 }, box: { width: 1440, height: 900 }, device: "auto", fs: false,
      scale: Math.min((1200 - 64) / 1440, (800 - 64) / (900 + 40)), kind: "desktop", screenY: 40 },
    // A small phone would grow past 1.5: it stays at 1.5.
    { name: "capped", stage: { width: 3000, height: 3000 }, box: { width: 300, height: 500 }, device: "auto", fs: false,
      scale: 1.5, kind: "phone", screenY: 10 },
    // A slide may grow beyond 1.5.
    { name: "slide", stage: { width: 4000, height: 3000 }, box: { width: 1280, height: 720 }, device: "auto", fs: false,
      scale: Math.min((4000 - 64) / 1280, (3000 - 64) / 720), kind: "slide", screenY: 0 },
    // Without a device frame a phone loses its bezel.
    { name: "phone without frame", stage: { width: 1200, height: 800 }, box: { width: 390, height: 844 }, device: "none", fs: false,
      scale: (800 - 64) / 844, kind: "none", screenY: 0 },
  ] as const)("$name", ({ stage, box, device, fs, scale, kind, screenY }) => {
    const l = layoutScreen(stage, box, device, fs);
    expect(l.kind).toBe(kind);
    expect(l.scale).toBeCloseTo(scale, 6);
    expect(l.screen.y - l.device.y).toBeCloseTo(screenY * l.scale, 6);
    // Centred on the stage.
    expect(l.device.x * 2 + l.device.width).toBeCloseTo(stage.width, 6);
    expect(l.device.y * 2 + l.device.height).toBeCloseTo(stage.height, 6);
  });

  it.each([
    { box: { width: 1440, height: 900 }, kind: "desktop" },
    { box: { width: 1920, height: 1080 }, kind: "slide" },
  ])("fullscreen fills the stage edge to edge for a $kind screen", ({ box, kind }) => {
    const l = layoutScreen({ width: 1920, height: 1080 }, box, "auto", true);
    expect(l.kind).toBe(kind);
    expect(l).toMatchObject({ margin: 0, radius: 0, bar: 0 });
    expect(l.scale).toBeCloseTo(Math.min(1920 / box.width, 1080 / box.height), 6);
  });

  it("fullscreen keeps the margin and the bezel of a phone", () => {
    const l = layoutScreen({ width: 1920, height: 1080 }, { width: 390, height: 844 }, "auto", true);
    expect(l.margin).toBe(32);
    expect(l.bezel).toBeCloseTo(10 * l.scale, 6);
    expect(l.radius).toBeCloseTo(44 * l.scale, 6);
  });

  it("a stage smaller than its margins gives a scale of 0", () => {
    expect(layoutScreen({ width: 40, height: 40 }, { width: 390, height: 844 }, "auto", false).scale).toBe(0);
  });

  it.each([
    { w: 390, h: 844, device: "none", want: "none" },
    { w: 1920, h: 1080, device: "none", want: "slide" },
    { w: 800, h: 1000, device: "auto", want: "tablet" },
  ] as const)("a $w × $h screen with device $device has chrome $want", ({ w, h, device, want }) => {
    expect(chromeKind(w, h, device)).toBe(want);
  });

  it.each([
    { position: "top", y: 0 },
    { position: "bottom", y: 600 },
    { position: "center", y: 300 },
  ] as const)("an overlay at the $position sits at y $y, centred across", ({ position, y }) => {
    expect(overlayPlace({ width: 400, height: 800 }, { width: 300, height: 200 }, position)).toEqual({ x: 50, y, width: 300, height: 200 });
  });

  it("the stage turns black in fullscreen only behind desktop and slide screens", () => {
    expect(stageColour("light", false, "desktop")).toBe("#e9e9ec");
    expect(stageColour("dark", true, "slide")).toBe("#000");
    expect(stageColour("dark", true, "phone")).toBe("#1c1c1f");
  });
});
