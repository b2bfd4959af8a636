import { describe, expect, it } from "vitest";
import { positionIndex } from "../editor/positions";
import { menuTargets, rowMenu, type RowAction } from "./menu";
import type { DocNode } from "../document/expand";

const page: DocNode[] = [
  { id: "a", type: "rectangle", name: "A" },
  { id: "b", type: "rectangle", name: "B", enabled: false, locked: true },
  { id: "c", type: "frame", name: "C", reusable: true },
  { id: "i", type: "ref", ref: "c", name: "I", children: [{ id: "k", type: "text" }] },
  { id: "h", type: "text", enabled: false, locked: true },
];
const pos = positionIndex(page);
const entry = (targets: string[], action: RowAction, pause: string | null = null) =>
  rowMenu(pos, targets, pause).find((e) => e.action === action);

describe("row menu", () => {
  it.each([
    ["a row outside the selection acts alone", "a", ["b", "c"], ["a"]],
    ["a row in the selection acts on all of it", "b", ["a", "b", "c"], ["a", "b", "c"]],
    ["no selection", "c", [], ["c"]],
  ])("%s", (_, row, selection, want) => {
    expect(menuTargets(row, selection)).toEqual(want);
  });

  it("labels every entry but Rename with the count when several layers are targets", () => {
    expect(rowMenu(pos, ["a", "b", "h"], null).map((e) => e.label)).toEqual([
      "Rename", "Duplicate 3 layers", "Hide 3 layers", "Lock 3 layers", "Create component 3 layers", "Delete 3 layers",
    ]);
    expect(rowMenu(pos, ["a"], null).map((e) => e.label)).toEqual(["Rename", "Duplicate", "Hide", "Lock", "Create component", "Delete"]);
  });

  it.each([
    ["all hidden and locked", ["b", "h"], "Show 2 layers", "Unlock 2 layers"],
    ["one of two hidden", ["a", "b"], "Hide 2 layers", "Lock 2 layers"],
  ])("toggles read the targets: %s", (_, targets, hide, lock) => {
    expect(entry(targets, "hide")?.label).toBe(hide);
    expect(entry(targets, "lock")?.label).toBe(lock);
  });

  it.each<[string, string[], RowAction, boolean]>([
    ["any instance offers Detach", ["a", "i"], "detach", false],
    ["only components offer Remove component", ["c"], "removeComponent", false],
    ["a plain layer offers Create component", ["a"], "createComponent", false],
    ["a component beside a plain layer still offers Create component", ["a", "c"], "createComponent", false],
    ["only nodes inside instances: Create component disabled", ["i/x", "k"], "createComponent", true],
  ])("%s", (_, targets, action, disabled) => {
    const menu = rowMenu(pos, targets, null);
    const comp = menu[4];
    expect(comp.action).toBe(action);
    expect(comp.disabled).toBe(disabled);
    expect(menu.filter((e) => ["detach", "removeComponent", "createComponent"].includes(e.action))).toHaveLength(1);
  });

  it("disables every entry while paused with the pause note", () => {
    const menu = rowMenu(pos, ["a", "c"], "Paused while Claude Code designs");
    expect(menu.every((e) => e.disabled && e.note === "Paused while Claude Code designs")).toBe(true);
  });

  it.each([
    ["an instance path", ["i/k"], true],
    ["a child of an instance node", ["k"], true],
    ["an instance path beside a plain layer", ["i/k", "a"], false],
    ["the instance itself", ["i"], false],
  ])("duplicate and delete inside instances: %s", (_, targets, off) => {
    for (const action of ["duplicate", "delete"] as const) {
      const e = entry(targets, action)!;
      expect(e.disabled).toBe(off);
      expect(e.note).toBe(off ? "Edit it in its component." : undefined);
    }
    expect(entry(targets, "hide")!.disabled).toBe(false);
  });

  it("marks Delete destructive after a separator", () => {
    expect(entry(["a"], "delete")).toMatchObject({ destructive: true, separatorBefore: true, keys: "⌫" });
  });
});
