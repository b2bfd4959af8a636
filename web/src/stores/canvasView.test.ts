import { describe, expect, it } from "vitest";
import { createCanvasViewStore } from "./canvasView";

describe("canvas view store", () => {
  it("fits a box once the view size is known", () => {
    const s = createCanvasViewStore();
    s.getState().fitTo({ x: 0, y: 0, width: 100, height: 100 });
    expect(s.getState().viewport).toEqual({ x: 0, y: 0, zoom: 1 });
    s.getState().setViewSize({ width: 800, height: 600 });
    s.getState().fitTo({ x: 0, y: 0, width: 100, height: 100 });
    expect(s.getState().viewport).toEqual({ x: 350, y: 250, zoom: 1 });
  });
});
