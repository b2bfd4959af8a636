import { describe, expect, it } from "vitest";
import type { Rect } from "../geometry/viewport";
import { gripAt, gripsOf, releaseList, targetAt, type Grip } from "./drag";
import type { Reaction } from "./reactions";

const box = (x: number, y: number, width: number, height: number): Rect => ({ x, y, width, height });
const boxes = new Map<string, Rect>([["s1", box(0, 0, 400, 800)], ["s2", box(600, 0, 400, 800)], ["s3", box(600, 1000, 400, 800)]]);
const nav = (destination: string): Reaction => ({ trigger: "click", action: "navigate", destination });

describe("link grips", () => {
  it("puts a grip at each link's end and the new-link handle right of the box", () => {
    const list: Reaction[] = [nav("s2"), { trigger: "click", action: "back" }, nav("gone"), { trigger: "click", action: "overlay", destination: "s3" }];
    const grips = gripsOf(box(100, 100, 100, 40), list, boxes, ["s1", "s2", "s3"]);
    expect(grips).toEqual([
      { kind: "end", index: 0, destination: "s2", at: { x: 600, y: 120 }, colour: "#3B82F6" },
      { kind: "end", index: 3, destination: "s3", at: { x: 600, y: 1016 }, colour: "#14B8A6" },
      { kind: "new", at: { x: 216, y: 120 } },
    ]);
  });

  it("takes the nearest grip within 8 px", () => {
    const grips: Grip[] = [{ kind: "new", at: { x: 0, y: 0 } }, { kind: "end", index: 0, destination: "a", at: { x: 10, y: 0 }, colour: "#000" }];
    expect(gripAt(grips, { x: 6, y: 0 })?.kind).toBe("end");
    expect(gripAt(grips, { x: 4, y: 0 })?.kind).toBe("new");
    expect(gripAt(grips, { x: 30, y: 0 })).toBeNull();
  });

  it("targets a screen under the pointer other than the source's own", () => {
    expect(targetAt(boxes, { x: 700, y: 100 }, "s1")).toBe("s2");
    expect(targetAt(boxes, { x: 100, y: 100 }, "s1")).toBeNull();
    expect(targetAt(boxes, { x: 500, y: 100 }, "s1")).toBeNull();
  });
});

describe("releasing a link", () => {
  const handle: Grip = { kind: "new", at: { x: 0, y: 0 } };
  const end = (index: number): Grip => ({ kind: "end", index, destination: "s2", at: { x: 0, y: 0 }, colour: "#000" });
  const back: Reaction = { trigger: "click", action: "back" };
  const cases: Array<[string, Grip, Reaction[], string | null, Reaction[] | null]> = [
    ["the handle on a screen adds a navigation", handle, [back], "s3", [back, nav("s3")]],
    ["the handle retargets the first click navigation", handle, [back, nav("s2"), nav("s1")], "s3", [back, nav("s3"), nav("s1")]],
    ["the handle onto the screen it already opens changes nothing", handle, [nav("s3")], "s3", null],
    ["the handle on empty canvas changes nothing", handle, [back], null, null],
    ["a link end on empty canvas removes that link", end(1), [back, nav("s2"), nav("s1")], null, [back, nav("s1")]],
    ["a link end on a screen retargets it", end(0), [nav("s2")], "s3", [nav("s3")]],
    ["a link end back on its own screen changes nothing", end(0), [nav("s2")], "s2", null],
  ];
  it.each(cases)("%s", (_, grip, list, target, expected) => {
    expect(releaseList(grip, list, target)).toEqual(expected);
  });
});
