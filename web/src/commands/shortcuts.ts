// The keyboard shortcuts the dialog lists, read from the command table, and the keys menus and
// the toolbar show.
import type { Tool } from "../stores/canvasView";
import { parseKeys } from "./chords";
import { commandTable, groups, toolCommands, type Entry, type Group } from "./table";

export interface Shortcut {
  label: string;
  keys: string;
  desktopOnly?: boolean;
}

export interface ShortcutGroup {
  title: Group;
  entries: Shortcut[];
}

export const browserNote = "New project, Open and Close tab shortcuts work in the Vantle desktop app; the browser keeps those keys.";

export const shortcutGroups: ShortcutGroup[] = groups.map((title) => ({
  title,
  entries: commandTable
    .filter((e) => e.group === title)
    .map(({ label, keys, desktopOnly }) => (desktopOnly ? { label, keys, desktopOnly } : { label, keys })),
}));

// Outside the desktop app the desktop-only entries are left out.
export function shortcutsFor(desktopApp: boolean): ShortcutGroup[] {
  if (desktopApp) return shortcutGroups;
  return shortcutGroups.map((g) => ({ ...g, entries: g.entries.filter((e) => !e.desktopOnly) }));
}

export function command(id: string): Entry {
  const entry = commandTable.find((e) => e.id === id);
  if (!entry) throw new Error(`no command ${id}`);
  return entry;
}

// The letter listed for choosing a canvas tool ("F" for the frame, not the unlisted "A").
export function toolLetter(tool: Tool): string {
  for (const entry of toolCommands) {
    const chord = parseKeys(entry.keys).find((c) => entry.tools[c.key] === tool);
    if (chord) return chord.key.toUpperCase();
  }
  throw new Error(`no listed key chooses the ${tool} tool`);
}
