import { describe, expect, it } from "vitest";
import { editedFrames, liveFrames, readable } from "./liveFrames";

const view = { width: 1000, height: 800 };
const at = (x: number, y: number) => ({ x, y, width: 100, height: 100 });

describe("live frames", () => {
  it.each([
    ["in the view", at(100, 100), false, true],
    ["within the near margin", at(1300, 100), false, true],
    ["beyond the near margin, not live before", at(1500, 100), false, false],
    ["beyond the near margin, live before", at(1500, 100), true, true],
    ["beyond the far margin, live before", at(2300, 100), true, false],
    ["above the view within the near margin", at(100, -480), false, true],
    ["left of the view beyond the far margin", at(-1400, 100), true, false],
  ])("a frame %s", (_, screen, wasLive, want) => {
    const live = liveFrames([{ id: "f", screen }], view, new Set(wasLive ? ["f"] : []));
    expect(live.has("f")).toBe(want);
  });

  it("keeps every frame live while the view size is unknown", () => {
    const live = liveFrames([{ id: "a", screen: at(99999, 0) }, { id: "b", screen: at(-99999, 0) }], null, new Set());
    expect([...live]).toEqual(["a", "b"]);
  });
});

describe("readable frames", () => {
  const box = (width: number, height: number) => ({ x: 0, y: 0, width, height });
  it.each([
    ["small at a low zoom", box(15, 15), 0.15, false, false],
    ["small at half size", box(50, 50), 0.5, false, true],
    ["long enough on screen at a low zoom", box(160, 20), 0.1, false, true],
    ["just below the side limit", box(159, 100), 0.1, false, false],
    ["live before, a little below the limits", box(130, 100), 0.41, true, true],
    ["live before, well below the limits", box(120, 100), 0.39, true, false],
  ])("a frame %s", (_, screen, zoom, wasLive, want) => {
    expect(readable(screen, zoom, wasLive)).toBe(want);
  });

  it("edits the top-level frame holding each selected node, instance paths included", () => {
    const parent = new Map<string, string | null>([["top", null], ["mid", "top"], ["leaf", "mid"], ["other", null], ["inst", "other"]]);
    expect([...editedFrames(["leaf", "inst/a/b", "other"], parent)].sort()).toEqual(["other", "top"]);
    expect(editedFrames([], parent).size).toBe(0);
  });
});
