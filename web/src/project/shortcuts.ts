// The keyboard shortcuts the dialog lists, and key names as this system shows them.
import { desktop } from "../desktop/bridge";
import { isMac } from "../actions/environment";

export const inDesktop = () => desktop() !== null;

// "Mod", "Shift" and "Alt" become ⌘ ⇧ ⌥ on macOS and Ctrl, Shift, Alt elsewhere.
export function keyLabel(keys: string, mac: boolean = isMac()): string {
  return keys.replace(/\b(Mod|Shift|Alt)\b/g, (w) =>
    mac ? ({ Mod: "⌘", Shift: "⇧", Alt: "⌥" } as Record<string, string>)[w] : w === "Mod" ? "Ctrl" : w,
  );
}

export interface Shortcut {
  label: string;
  keys: string;
  desktopOnly?: boolean;
}

export interface ShortcutGroup {
  title: string;
  entries: Shortcut[];
}

export const browserNote = "New project, Open and Close tab shortcuts work in the Vantle desktop app; the browser keeps those keys.";

export const shortcutGroups: ShortcutGroup[] = [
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

// Outside the desktop app the desktop-only entries are left out.
export function shortcutsFor(desktopApp: boolean): ShortcutGroup[] {
  if (desktopApp) return shortcutGroups;
  return shortcutGroups.map((g) => ({ ...g, entries: g.entries.filter((e) => !e.desktopOnly) }));
}
