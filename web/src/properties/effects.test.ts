import { describe, expect, it } from "vitest";
import { changeKind, effectKind, effectList, effectWrite, newEffect, otherEffectLabel, withVisible } from "./effects";

describe("effects", () => {
  it.each([
    ["drop", { type: "shadow", shadowType: "outer", offset: { x: 0, y: 4 }, blur: 4, spread: 0, color: "#00000040" }],
    ["inner", { type: "shadow", shadowType: "inner", offset: { x: 0, y: 4 }, blur: 4, spread: 0, color: "#00000040" }],
    ["blur", { type: "blur", radius: 4 }],
    ["background", { type: "background_blur", radius: 8 }],
  ] as const)("a new %s", (kind, want) => {
    expect(newEffect(kind)).toEqual(want);
    expect(effectKind(want)).toBe(kind);
  });

  it.each([
    ["a drop shadow to inner keeps its fields", { type: "shadow", shadowType: "outer", offset: { x: 2, y: 3 }, blur: 9, spread: 1, color: "#FF000080" }, "inner",
      { type: "shadow", shadowType: "inner", offset: { x: 2, y: 3 }, blur: 9, spread: 1, color: "#FF000080" }],
    ["a shadow's blur becomes the radius", { type: "shadow", shadowType: "outer", offset: { x: 2, y: 3 }, blur: 9, spread: 1, color: "#FF000080" }, "blur",
      { type: "blur", radius: 9, offset: { x: 2, y: 3 }, spread: 1, color: "#FF000080" }],
    ["a radius becomes the shadow's blur", { type: "background_blur", radius: 12 }, "drop",
      { type: "shadow", shadowType: "outer", offset: { x: 0, y: 4 }, blur: 12, spread: 0, color: "#00000040" }],
    ["a disabled blur stays disabled", { type: "blur", radius: 2, enabled: false }, "background", { type: "background_blur", radius: 2, enabled: false }],
  ] as const)("%s", (_, from, kind, want) => {
    expect(changeKind(from, kind)).toEqual(want);
  });

  it.each([
    [{ type: "shadow" }, "drop"], [{ type: "shadow", shadowType: "inner" }, "inner"], [{ type: "shadow", shadowType: "glow" }, null],
    [{ type: "noise" }, null], ["x", null],
  ])("the kind of %j is %s", (e, want) => {
    expect(effectKind(e)).toBe(want);
  });

  it.each([
    [{ type: "shadow", shadowType: "glow" }, "Shadow (glow)"],
    [{ type: "texture_noise" }, "Texture noise"],
    [{ type: "glass" }, "Glass"],
  ])("another effect %j is listed as %s", (e, want) => {
    expect(otherEffectLabel(e)).toBe(want);
  });

  it("reads one effect or a list, and writes a list or null", () => {
    expect(effectList({ type: "blur", radius: 1 })).toEqual([{ type: "blur", radius: 1 }]);
    expect(effectList(null)).toEqual([]);
    expect(effectWrite([])).toBeNull();
    expect(effectWrite([{ type: "blur" }])).toEqual([{ type: "blur" }]);
  });

  it("hides with enabled false and shows by removing it", () => {
    expect(withVisible({ type: "blur", radius: 1 }, false)).toEqual({ type: "blur", radius: 1, enabled: false });
    expect(withVisible({ type: "blur", radius: 1, enabled: false }, true)).toEqual({ type: "blur", radius: 1 });
  });
});
