import { describe, expect, it } from "vitest";
import { liveFrames } from "./liveFrames";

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
