import { describe, expect, it } from "vitest";
import { movedScreens, type ShownScreen } from "./links";

describe("movedScreens", () => {
  const screens: ShownScreen[] = [
    { id: "a", component: false, box: { x: 0, y: 0, width: 100, height: 100 },
      data: { hotspots: [{ id: "go", box: { x: 10, y: 10, width: 20, height: 10 }, reactions: [] }], afterDelay: null, flowStart: null } },
    { id: "b", component: false, box: { x: 300, y: 0, width: 100, height: 100 }, data: null },
  ];
  it.each([
    ["a moving screen takes its hotspots along", ["a"], (id: string) => id === "a",
      [{ x: 5, y: 7 }, { x: 15, y: 17 }, { x: 300, y: 0 }]],
    ["a moving hotspot alone moves", ["go"], (id: string) => id === "go",
      [{ x: 0, y: 0 }, { x: 15, y: 17 }, { x: 300, y: 0 }]],
    ["another screen moving leaves the first", ["b"], (id: string) => id === "b",
      [{ x: 0, y: 0 }, { x: 10, y: 10 }, { x: 305, y: 7 }]],
  ])("%s", (_name, ids, movesWith, want) => {
    const out = movedScreens(screens, { ids, dx: 5, dy: 7 }, movesWith);
    const at = (r: { x: number; y: number }) => ({ x: r.x, y: r.y });
    expect([at(out[0].box), at(out[0].data!.hotspots[0].box), at(out[1].box)]).toEqual(want);
  });
  it("without a drag the screens are the same objects", () => {
    expect(movedScreens(screens, null, () => true)).toBe(screens);
  });
});
