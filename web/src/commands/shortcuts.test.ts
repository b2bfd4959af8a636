// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { keyLabel } from "./labels";
import { shortcutGroups, shortcutsFor, type ShortcutGroup } from "./shortcuts";

describe("shortcuts", () => {
  it("lists five groups and leaves the desktop-only entries out in a browser", () => {
    expect(shortcutGroups.map((g) => g.title)).toEqual(["Projects", "Canvas", "Editing", "Panels", "Agent"]);
    const projects = shortcutsFor(false)[0].entries.map((e) => e.label);
    expect(projects).toEqual(["Search projects (Home)", "Save", "Export project", "Undo", "Redo"]);
    expect(shortcutsFor(true)[0].entries).toHaveLength(8);
  });

  it("lists the table's entries as the dialog has always shown them", () => {
    expect(shortcutGroups).toEqual(dialogAsItWas);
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

// The dialog's groups, rows and keys in their order; a change to the table that moves, renames or
// rebinds a listed row shows here.
const dialogAsItWas: ShortcutGroup[] = [
  {
    title: "Projects",
    entries: [
      { label: "New project", keys: "Mod N", desktopOnly: true },
      { label: "Open a project file", keys: "Mod O", desktopOnly: true },
      { label: "Search projects (Home)", keys: "Mod K" },
      { label: "Save", keys: "Mod S" },
      { label: "Export project", keys: "Shift Mod E" },
      { label: "Close the project tab", keys: "Mod W", desktopOnly: true },
      { label: "Undo", keys: "Mod Z" },
      { label: "Redo", keys: "Shift Mod Z" },
    ],
  },
  {
    title: "Canvas",
    entries: [
      { label: "Select tool", keys: "V" },
      { label: "Hand tool", keys: "H" },
      { label: "Frame, Rectangle, Ellipse, Text", keys: "F, R, O, T" },
      { label: "Line, Pen", keys: "L, P" },
      { label: "Pan", keys: "Space Drag" },
      { label: "Deselect", keys: "Esc" },
      { label: "Zoom in / out", keys: "Mod =, Mod −" },
      { label: "Zoom to 100%", keys: "Mod 0" },
      { label: "Zoom to fit", keys: "Shift 1" },
      { label: "Zoom to selection", keys: "Shift Mod 2" },
      { label: "Copy selection as HTML", keys: "Alt Mod C" },
    ],
  },
  {
    title: "Editing",
    entries: [
      { label: "Select the innermost layer", keys: "Mod Click" },
      { label: "Add to / take from the selection", keys: "Shift Click" },
      { label: "Select all beside it", keys: "Mod A" },
      { label: "Select a layer inside / its parent", keys: "↵, Shift ↵" },
      { label: "Next / previous layer", keys: "Tab, Shift Tab" },
      { label: "Nudge (by 10)", keys: "arrows, Shift arrows" },
      { label: "Duplicate", keys: "Mod D" },
      { label: "Copy / cut / paste", keys: "Mod C, Mod X, Mod V" },
      { label: "Group / ungroup (or release a boolean)", keys: "Mod G, Shift Mod G" },
      { label: "Frame selection", keys: "Alt Mod G" },
      { label: "Union / subtract / intersect / exclude", keys: "Alt Mod U, S, I, X" },
      { label: "Bring forward / send backward", keys: "Mod ], Mod [" },
      { label: "Bring to front / send to back", keys: "Alt Mod ], Alt Mod [" },
      { label: "Hide / show", keys: "Shift Mod H" },
      { label: "Lock / unlock", keys: "Shift Mod L" },
      { label: "Align left / center / right", keys: "Alt A, Alt H, Alt D" },
      { label: "Align top / middle / bottom", keys: "Alt W, Alt V, Alt S" },
      { label: "Flip horizontal / vertical", keys: "Shift H, Shift V" },
      { label: "Create component", keys: "Alt Mod K" },
      { label: "Detach instance", keys: "Alt Mod B" },
      { label: "Measure to the hovered layer", keys: "Alt" },
      { label: "Rotate in 15° steps (drag outside a corner)", keys: "Shift" },
      { label: "Keep a moving layer in its parent (while dragging)", keys: "Space" },
      { label: "Drop into a frame smaller than the layer (while dragging)", keys: "Mod" },
      { label: "Delete", keys: "⌫" },
      { label: "Edit text", keys: "↵, Double-click" },
    ],
  },
  {
    title: "Panels",
    entries: [
      { label: "Left sidebar", keys: "Alt Mod 1" },
      { label: "Inspector", keys: "Alt Mod 2" },
      { label: "Present", keys: "Alt Mod P" },
    ],
  },
  {
    title: "Agent",
    entries: [
      { label: "Send the prompt", keys: "↵" },
      { label: "New line in the prompt", keys: "Shift ↵" },
    ],
  },
];
