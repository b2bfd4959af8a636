import { describe, expect, it } from "vitest";
import { Selection } from "./selection";

type Step = ["select", string | null] | ["toggle", string] | ["many", string[]];

describe("selection", () => {
  it.each<[string, Step[], string[], string | null]>([
    ["one id alone", [["select", "a"]], ["a"], "a"],
    ["nothing", [["select", "a"], ["select", null]], [], null],
    ["toggling adds at the end and keeps the primary", [["select", "a"], ["toggle", "b"]], ["a", "b"], "a"],
    ["toggling out the primary makes the last id left primary", [["select", "a"], ["toggle", "b"], ["toggle", "c"], ["toggle", "a"]], ["b", "c"], "c"],
    ["toggling out another id keeps the primary", [["select", "a"], ["toggle", "b"], ["toggle", "c"], ["toggle", "b"]], ["a", "c"], "a"],
    ["several then toggling keeps the last of them primary", [["many", ["x", "y"]], ["toggle", "z"]], ["x", "y", "z"], "y"],
    ["toggling out the last id leaves nothing", [["select", "a"], ["toggle", "a"]], [], null],
    ["toggling into nothing", [["toggle", "a"]], ["a"], "a"],
    ["several in their order, the last primary", [["select", "a"], ["many", ["x", "y"]]], ["x", "y"], "y"],
    ["several of none", [["select", "a"], ["many", []]], [], null],
  ])("%s", (_, steps, ids, primary) => {
    const s = new Selection();
    for (const step of steps) {
      if (step[0] === "select") s.select(step[1]);
      else if (step[0] === "toggle") s.toggle(step[1]);
      else s.selectMany(step[1]);
    }
    expect(s.ids).toEqual(ids);
    expect(s.primary).toBe(primary);
    expect(ids.every((id) => s.has(id))).toBe(true);
  });

  it("tells its followers only when the list changes, and never hands out the caller's array", () => {
    const s = new Selection();
    const seen: (readonly string[])[] = [];
    s.store.subscribe((st) => seen.push(st.ids));
    const mine = ["a", "b"];
    s.selectMany(mine);
    s.selectMany(["a", "b"]);
    mine.push("c");
    s.select(null);
    s.clear();
    expect(seen).toEqual([["a", "b"], []]);
  });
});
