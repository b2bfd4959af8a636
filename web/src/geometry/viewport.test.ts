import { describe, expect, it } from "vitest";
import { canvasToScreen, fitBox, screenToCanvas, toRect, unionRects, wheelViewport, zoomAbout } from "./viewport";

describe("viewport", () => {
  it.each([
    { box: { x: 0, y: 0, width: 4000, height: 3000 }, zoom: Math.min(1, 672 / 4000, 472 / 3000) },
    { box: { x: 50, y: 50, width: 100, height: 100 }, zoom: 1 },
  ])("fits $box.width × $box.height into 800 × 600 with padding 64", ({ box, zoom }) => {
    const vp = fitBox(box, { width: 800, height: 600 }, 64);
    expect(vp.zoom).toBeCloseTo(zoom, 10);
    const centre = canvasToScreen(vp, { x: box.x + box.width / 2, y: box.y + box.height / 2 });
    expect(centre.x).toBeCloseTo(400);
    expect(centre.y).toBeCloseTo(300);
  });

  it.each([
    { from: 40, factor: 4, want: 64 },
    { from: 0.05, factor: 0.1, want: 0.02 },
    { from: 1, factor: 2, want: 2 },
  ])("zooms $from × $factor to $want keeping the point under the pointer", ({ from, factor, want }) => {
    const vp = { x: 13, y: -7, zoom: from };
    const p = { x: 321, y: 123 };
    const before = screenToCanvas(vp, p);
    const next = zoomAbout(vp, p, factor);
    expect(next.zoom).toBeCloseTo(want, 10);
    const after = screenToCanvas(next, p);
    expect(after.x).toBeCloseTo(before.x, 6);
    expect(after.y).toBeCloseTo(before.y, 6);
  });

  it("zooms with Control+wheel and pans otherwise", () => {
    const vp = { x: 0, y: 0, zoom: 1 };
    expect(wheelViewport(vp, { deltaX: 5, deltaY: 10, ctrlKey: false, metaKey: false }, { x: 0, y: 0 })).toEqual({ x: -5, y: -10, zoom: 1 });
    const z = wheelViewport(vp, { deltaX: 0, deltaY: -100, ctrlKey: true, metaKey: false }, { x: 100, y: 100 });
    expect(z.zoom).toBeCloseTo(Math.E);
    expect(screenToCanvas(z, { x: 100, y: 100 }).x).toBeCloseTo(100);
  });

  it("reads both box spellings and joins boxes", () => {
    expect(toRect({ X: 1, Y: 2, W: 3, H: 4 })).toEqual({ x: 1, y: 2, width: 3, height: 4 });
    expect(toRect({ x: 1, y: 2, width: 3, height: 4 })).toEqual({ x: 1, y: 2, width: 3, height: 4 });
    expect(toRect({ x: 1 })).toBeNull();
    expect(unionRects([{ x: 0, y: 0, width: 10, height: 10 }, { x: 20, y: -5, width: 5, height: 5 }])).toEqual({ x: 0, y: -5, width: 25, height: 15 });
  });
});
