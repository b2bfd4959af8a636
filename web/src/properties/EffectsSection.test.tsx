// Effects in the mounted properties panel: adding each kind, the rows' fields, kind changes, show and
// hide, removal down to null, and effects listed without fields.
import { act } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { mountPanel, onlyUpdate, type Harness } from "./testPanel";
import { byLabel } from "./testDom";

vi.mock("sonner", () => {
  const none = () => 0;
  return { toast: Object.assign(none, { error: none, success: none, warning: none, loading: none, dismiss: none }) };
});

let h: Harness | null = null;
const open = (effect: unknown) => {
  h = mountPanel([{ id: "n", type: "rectangle", width: 100, height: 50, ...(effect === undefined ? {} : { effect }) }]);
  h.select("n");
  return h;
};
const section = () => byLabel<HTMLElement>(h!.m.host, "Effects");
const row = (i: number) => byLabel<HTMLElement>(section(), `Effect ${i}`);
const written = () => onlyUpdate(h!.sent).effect;

afterEach(() => {
  h?.unmount();
  h = null;
});

const shadow = { type: "shadow", shadowType: "outer", offset: { x: 0, y: 4 }, blur: 4, spread: 0, color: "#00000040" };

describe("Effects", () => {
  it.each([
    ["Drop shadow", shadow],
    ["Inner shadow", { ...shadow, shadowType: "inner" }],
    ["Layer blur", { type: "blur", radius: 4 }],
    ["Background blur", { type: "background_blur", radius: 8 }],
  ])("Add effect → %s", (label, want) => {
    open(undefined);
    expect(section().textContent).toContain("No effects");
    act(() => h!.button("Add effect", section()).click());
    act(() => h!.button(label, section()).click());
    expect(written()).toEqual([want]);
  });

  it("appends to a single effect, written as a list", () => {
    open({ type: "blur", radius: 2 });
    act(() => h!.button("Add effect", section()).click());
    act(() => h!.button("Drop shadow", section()).click());
    expect(written()).toEqual([{ type: "blur", radius: 2 }, shadow]);
  });

  it("removing the last effect writes null", () => {
    open({ type: "blur", radius: 2 });
    h!.button("Remove effect", row(1)).click();
    expect(written()).toBeNull();
  });

  it("a kind change keeps the fields", () => {
    open([{ type: "blur", radius: 2 }, { ...shadow, offset: { x: 3, y: 5 }, blur: 7, color: "#FF000080", enabled: false }]);
    h!.choose("Effect 2 kind", "inner", row(2));
    expect(written()).toEqual([{ type: "blur", radius: 2 }, { ...shadow, shadowType: "inner", offset: { x: 3, y: 5 }, blur: 7, color: "#FF000080", enabled: false }]);
  });

  it.each([
    ["hides a shown effect", { type: "blur", radius: 2 }, "Hide effect", { type: "blur", radius: 2, enabled: false }],
    ["shows a hidden one", { type: "blur", radius: 2, enabled: false }, "Show effect", { type: "blur", radius: 2 }],
  ])("%s", (_, effect, button, want) => {
    open([effect]);
    h!.button(button, row(1)).click();
    expect(written()).toEqual([want]);
  });

  it.each([
    ["X", "6", { ...shadow, offset: { x: 6, y: 4 } }],
    ["Y", "-2", { ...shadow, offset: { x: 0, y: -2 } }],
    ["Blur", "-3", { ...shadow, blur: 0 }],
    ["Spread", "2", { ...shadow, spread: 2 }],
    ["Effect 1 color opacity", "50", { ...shadow, color: "#00000080" }],
  ])("a shadow's %s", (label, value, want) => {
    open(shadow);
    h!.enter(label, value, row(1));
    expect(written()).toEqual([want]);
  });

  it("a blur's radius has a minimum of 0", () => {
    open({ type: "background_blur", radius: 8 });
    h!.enter("Radius", "-1", row(1));
    expect(written()).toEqual([{ type: "background_blur", radius: 0 }]);
  });

  it("other effects are listed by their type without fields", () => {
    open([{ type: "texture_noise", amount: 3 }, { type: "shadow", shadowType: "glow" }]);
    expect(row(1).textContent).toContain("Texture noise");
    expect(row(2).textContent).toContain("Shadow (glow)");
    expect(row(1).querySelectorAll("input, select")).toHaveLength(0);
    h!.button("Remove effect", row(1)).click();
    expect(written()).toEqual([{ type: "shadow", shadowType: "glow" }]);
  });
});
