import { describe, expect, it } from "vitest";
import { createCanvasViewStore, selectionOf } from "./canvasView";

describe("canvas view store", () => {
  it("selects, toggles and selects many", () => {
    const s = createCanvasViewStore();
    s.getState().select("a");
    expect(selectionOf(s.getState())).toEqual(["a"]);
    s.getState().toggleSelect("b");
    expect(s.getState().selectedId).toBe("a");
    expect(selectionOf(s.getState())).toEqual(["a", "b"]);
    s.getState().toggleSelect("c");
    s.getState().toggleSelect("a");
    expect(s.getState().selectedId).toBe("c");
    expect(selectionOf(s.getState())).toEqual(["b", "c"]);
    s.getState().selectMany(["x", "y"]);
    expect(s.getState().selectedId).toBe("y");
    s.getState().select(null);
    expect(selectionOf(s.getState())).toEqual([]);
  });

  it("fits a box once the view size is known", () => {
    const s = createCanvasViewStore();
    s.getState().fitTo({ x: 0, y: 0, width: 100, height: 100 });
    expect(s.getState().viewport).toEqual({ x: 0, y: 0, zoom: 1 });
    s.getState().setViewSize({ width: 800, height: 600 });
    s.getState().fitTo({ x: 0, y: 0, width: 100, height: 100 });
    expect(s.getState().viewport).toEqual({ x: 350, y: 250, zoom: 1 });
  });
});
