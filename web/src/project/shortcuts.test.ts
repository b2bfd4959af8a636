import { describe, expect, it } from "vitest";
import { keyLabel, shortcutGroups, shortcutsFor } from "./shortcuts";

describe("shortcuts", () => {
  it("lists five groups and leaves the desktop-only entries out in a browser", () => {
    expect(shortcutGroups.map((g) => g.title)).toEqual(["Projects", "Canvas", "Editing", "Panels", "Agent"]);
    const projects = shortcutsFor(false)[0].entries.map((e) => e.label);
    expect(projects).toEqual(["Search projects (Home)", "Save", "Export project", "Undo", "Redo"]);
    expect(shortcutsFor(true)[0].entries).toHaveLength(8);
  });

  it.each([
    { keys: "Shift Mod E", mac: false, want: "Shift Ctrl E" },
    { keys: "Shift Mod E", mac: true, want: "⇧ ⌘ E" },
    { keys: "Alt Mod U, S, I, X", mac: true, want: "⌥ ⌘ U, S, I, X" },
    { keys: "Shift ↵", mac: false, want: "Shift ↵" },
  ])("$keys reads $want (mac $mac)", ({ keys, mac, want }) => {
    expect(keyLabel(keys, mac)).toBe(want);
  });
});
