import { describe, expect, it } from "vitest";
import type { DocNode } from "../document/expand";
import {
  addInteraction, delayBadgeText, effectiveReactions, instanceNote, nothingHappens, ownershipOf, reactionsValue, switchAction,
  triggerChoices, writeReaction, type Reaction,
} from "./reactions";

describe("written reactions", () => {
  const cases: Array<[string, Reaction, Reaction]> = [
    ["an overlay with every default",
      { trigger: "click", action: "overlay", destination: "d", transition: "dissolve", duration: 300, position: "center", dim: true, closeOnOutside: true },
      { trigger: "click", action: "overlay", destination: "d" }],
    ["an instant navigation drops its duration",
      { trigger: "click", action: "navigate", destination: "d", transition: "instant", duration: 500 },
      { trigger: "click", action: "navigate", destination: "d", transition: "instant" }],
    ["an after-delay of 800",
      { trigger: "after-delay", action: "navigate", destination: "d", delay: 800 },
      { trigger: "after-delay", action: "navigate", destination: "d" }],
    ["an after-delay of 1200",
      { trigger: "after-delay", action: "back", delay: 1200 },
      { trigger: "after-delay", action: "back", delay: 1200 }],
    ["a delay on a click is not written",
      { trigger: "click", action: "back", delay: 1200 },
      { trigger: "click", action: "back" }],
    ["back keeps no destination",
      { trigger: "click", action: "back", destination: "d" },
      { trigger: "click", action: "back" }],
    ["overlay members only on overlays",
      { trigger: "click", action: "navigate", destination: "d", position: "top", dim: false, closeOnOutside: false },
      { trigger: "click", action: "navigate", destination: "d" }],
    ["an overlay's own choices",
      { trigger: "click", action: "overlay", destination: "d", position: "bottom", dim: false, closeOnOutside: false },
      { trigger: "click", action: "overlay", destination: "d", position: "bottom", dim: false, closeOnOutside: false }],
    ["a slide with its own duration",
      { trigger: "click", action: "navigate", destination: "d", transition: "slide-left", duration: 450 },
      { trigger: "click", action: "navigate", destination: "d", transition: "slide-left", duration: 450 }],
  ];
  it.each(cases)("%s", (_, given, written) => {
    expect(writeReaction(given)).toEqual(written);
  });

  it("writes an own empty list as null and an instance's as an empty list", () => {
    expect(reactionsValue({ kind: "own", reactions: [] }, [])).toBeNull();
    expect(reactionsValue({ kind: "instance", inherited: [], override: null }, [])).toEqual([]);
    expect(reactionsValue({ kind: "own", reactions: [] }, [{ trigger: "click", action: "navigate", destination: "d", duration: 300 }]))
      .toEqual([{ trigger: "click", action: "navigate", destination: "d" }]);
  });
});

describe("interaction list changes", () => {
  const click: Reaction = { trigger: "click", action: "navigate", destination: "a" };
  const timed: Reaction = { trigger: "after-delay", action: "back" };

  it("adds a click to the first destination, or going back without one", () => {
    expect(addInteraction([click], "b")).toEqual([click, { trigger: "click", action: "navigate", destination: "b" }]);
    expect(addInteraction([], null)).toEqual([{ trigger: "click", action: "back" }]);
  });

  it("offers After delay once", () => {
    expect(triggerChoices([click, timed], 0)).toEqual(["click"]);
    expect(triggerChoices([click, timed], 1)).toEqual(["click", "after-delay"]);
    expect(triggerChoices([click, click], 1)).toEqual(["click", "after-delay"]);
    expect(triggerChoices([timed, timed], 0)).toEqual(["click", "after-delay"]);
  });

  const switches: Array<[string, Reaction, Parameters<typeof switchAction>[1], string | null, Reaction | null]> = [
    ["navigate to overlay keeps the destination", click, "overlay", "z", { trigger: "click", action: "overlay", destination: "a" }],
    ["back to navigate takes the first destination", timed, "navigate", "z", { trigger: "after-delay", action: "navigate", destination: "z" }],
    ["back to navigate without destinations changes nothing", timed, "navigate", null, null],
    ["the same action changes nothing", click, "navigate", "z", null],
    ["overlay to close drops what only overlays have",
      { trigger: "click", action: "overlay", destination: "a", position: "top", dim: false }, "close", "z", { trigger: "click", action: "close" }],
  ];
  it.each(switches)("%s", (_, from, action, first, expected) => {
    expect(switchAction(from, action, first)).toEqual(expected);
  });

  it.each([
    [{ trigger: "after-delay", action: "back", delay: 1500 } as Reaction, "⏱ 1.5s · Back"],
    [{ trigger: "after-delay", action: "close", delay: 1234 } as Reaction, "⏱ 1.23s · Close"],
    [{ trigger: "after-delay", action: "navigate", destination: "a" } as Reaction, "⏱ 0.8s"],
    [{ trigger: "after-delay", action: "navigate", destination: "a", delay: 2000 } as Reaction, "⏱ 2s"],
  ])("writes the delay badge of %j as %s", (r, text) => {
    expect(delayBadgeText(r)).toBe(text);
  });
});

describe("ownership of reactions", () => {
  const toA = [{ trigger: "click", action: "navigate", destination: "A" }];
  const toB = [{ trigger: "click", action: "navigate", destination: "B" }];
  const component: DocNode = {
    id: "comp", type: "frame", reusable: true,
    children: [{ id: "btn", type: "rectangle", reactions: toA }],
  };
  const page = (extra: DocNode[]): DocNode[] => [component, ...extra];
  const cases: Array<[string, DocNode[], string, unknown]> = [
    ["an own node", page([{ id: "r", type: "rectangle", reactions: toB }]), "r", { kind: "own", reactions: toB }],
    ["an own node without reactions", page([{ id: "r", type: "rectangle" }]), "r", { kind: "own", reactions: [] }],
    ["an instance inheriting its component's list",
      page([{ id: "i", type: "ref", ref: "comp", reactions: null }]), "i", { kind: "instance", inherited: [], override: null }],
    ["a path inheriting", page([{ id: "i", type: "ref", ref: "comp" }]), "i/btn", { kind: "instance", inherited: toA, override: null }],
    ["a path with its override",
      page([{ id: "i", type: "ref", ref: "comp", descendants: { btn: { reactions: toB } } }]), "i/btn",
      { kind: "instance", inherited: toA, override: toB }],
    ["a path turned off",
      page([{ id: "i", type: "ref", ref: "comp", descendants: { btn: { reactions: [], fill: "#FFF" } } }]), "i/btn",
      { kind: "instance", inherited: toA, override: [] }],
  ];
  it.each(cases)("%s", (_, nodes, id, expected) => {
    expect(ownershipOf(nodes, id)).toEqual(expected);
  });

  it("reads an instance node's component list and its own override", () => {
    const comp: DocNode = { id: "c2", type: "frame", reusable: true, reactions: toA };
    expect(ownershipOf([comp, { id: "i", type: "ref", ref: "c2" }], "i")).toEqual({ kind: "instance", inherited: toA, override: null });
    expect(ownershipOf([comp, { id: "i", type: "ref", ref: "c2", reactions: toB }], "i")).toEqual({ kind: "instance", inherited: toA, override: toB });
  });

  const r = (d: string): Reaction => ({ trigger: "click", action: "navigate", destination: d });
  const notes: Array<[string, Parameters<typeof instanceNote>[0], string | null, string | null, boolean, number]> = [
    ["inherited", { kind: "instance", inherited: [r("A")], override: null },
      "From the component. A change here applies to this instance only.", "Turn off", false, 1],
    ["turned off", { kind: "instance", inherited: [r("A")], override: [] },
      "The component’s interactions are off for this instance.", "Reset to component", false, 0],
    ["overridden", { kind: "instance", inherited: [r("A")], override: [r("B")] },
      "This instance overrides the component’s interactions.", "Reset to component", false, 1],
    ["an empty override of nothing", { kind: "instance", inherited: [], override: [] },
      "This instance overrides the component’s interactions.", "Reset to component", true, 0],
    ["an own empty list", { kind: "own", reactions: [] }, null, null, true, 0],
  ];
  it.each(notes)("notes an instance %s", (_, o, text, button, nothing, count) => {
    const note = instanceNote(o);
    expect(note?.text ?? null).toBe(text);
    expect(note?.button ?? null).toBe(button);
    expect(nothingHappens(o)).toBe(nothing);
    expect(effectiveReactions(o)).toHaveLength(count);
  });
});
