// Every command key of the web client in one table, in the order the shortcuts dialog lists them.
// An entry with a scope is run by that scope's listener (see dispatch.ts); one without is listed
// only: a held key or pointer gesture the tools follow, or a key of a widget such as the prompt.
import { actions, type ActionName } from "../actions/registry";
import type { BooleanOperation, AlignEdge } from "../editor/builders";
import { chooseTool, toggleCommenting } from "../stores/toolChoice";
import { useCommentsUi } from "../stores/commentsUi";
import { copyHtml } from "../export/files";
import type { Tool } from "../stores/canvasView";
import menuKeys from "./menuKeys.json";
import type { Chord } from "./chords";
import type { Scope, Scopes } from "./scopes";

// The chord of the entry that the key press is, and where the press went.
export interface Hit {
  chord: Chord;
  target: EventTarget | null;
}

export type Group = "Projects" | "Canvas" | "Editing" | "Panels" | "Agent";
export const groups: Group[] = ["Projects", "Canvas", "Editing", "Panels", "Agent"];

// Which focused elements keep the key from the command: "text" entry only, or also the
// "widgets" that use Enter, Tab and arrows (with menus and dialogs), or "none".
export type FocusRule = "none" | "text" | "widgets";

interface Base {
  id: string;
  label: string;
  keys: string; // as listed; bound too unless the entry has no scope
  group: Group | null; // null: bound but not listed
  desktopOnly?: boolean; // listed only inside the desktop app
}

export interface Bound<S extends Scope> extends Base {
  scope: S;
  also?: string; // bound but not listed
  focus: FocusRule;
  // Letters and digits read from the typed character rather than the key's place.
  byCharacter?: boolean;
  // The desktop program's menu owns the keys inside the app (they come from menuKeys.json).
  menu?: boolean;
  keepDefault?: boolean; // a used key still does what the browser does with it
  when?(ctx: Scopes[S]): boolean;
  // false: the key was not used after all, and goes on to the next entry.
  run(ctx: Scopes[S], hit: Hit): boolean | void;
}

export type ListedOnly = Base & { scope?: undefined };
export type Entry = ListedOnly | { [S in Scope]: Bound<S> }[Scope];

const chordOf = new Map(menuKeys.map((m) => [m.id, m.keys]));
function menuChord(id: ActionName): string {
  const keys = chordOf.get(id);
  if (!keys) throw new Error(`${id} has no menu keys`);
  return keys;
}

// A named action whose keys the desktop program's menu sends inside the app; a browser tab runs
// it here, and leaves the key alone while no view has registered the action.
function menuAction(id: ActionName, label: string, group: Group): Bound<"app"> {
  return { id, label, keys: menuChord(id), group, scope: "app", focus: "none", menu: true, when: () => actions.has(id), run: () => void actions.run(id) };
}

// A key of the menu the browser keeps for itself: listed inside the app, never handled here.
function menuOnly(id: ActionName, label: string): ListedOnly {
  return { id, label, keys: menuChord(id), group: "Projects", desktopOnly: true };
}

// Keys of an open project that run a named action.
function projectAction(id: ActionName, label: string, keys: string, also?: string, group: Group | null = "Projects"): Bound<"project"> {
  return { id, label, keys, also, group, scope: "project", focus: "text", byCharacter: true, run: () => void actions.run(id) };
}

// Keys that choose canvas tools, with the tool each letter chooses.
export type ToolKeys = Bound<"project"> & { tools: Record<string, Tool> };

function toolKeys(id: string, label: string, keys: string, tools: Record<string, Tool>, also?: string): ToolKeys {
  return {
    id, label, keys, also, group: "Canvas", scope: "project", focus: "text", byCharacter: true, keepDefault: true, tools,
    run: (_, { chord }) => chooseTool(tools[chord.key]),
  };
}

// The toolbar's tooltips show these entries' letters.
export const toolCommands: ToolKeys[] = [
  toolKeys("tool.select", "Select tool", "V", { v: "select" }),
  toolKeys("tool.hand", "Hand tool", "H", { h: "hand" }),
  toolKeys("tool.shapes", "Frame, Rectangle, Ellipse, Text", "F, R, O, T", { f: "frame", a: "frame", r: "rectangle", o: "ellipse", t: "text" }, "A"),
  toolKeys("tool.lines", "Line, Pen", "L, P", { l: "line", p: "pen" }),
];

// A selection command of the canvas; focused widgets keep their keys.
function selection(id: string, label: string, keys: string, run: Bound<"canvas">["run"], also?: string): Bound<"canvas"> {
  return { id, label, keys, also, group: "Editing", scope: "canvas", focus: "widgets", run };
}

const booleanKeys: Record<string, BooleanOperation> = { u: "union", s: "subtract", i: "intersect", x: "exclude" };
const alignKeys: Record<string, AlignEdge> = { a: "left", h: "hcentre", d: "right", w: "top", v: "vcentre", s: "bottom" };
const anyModifiers = (key: string) => `[Shift] [Alt] [Mod] ${key}`;

export const commandTable: Entry[] = [
  menuOnly("new_project", "New project"),
  menuOnly("open", "Open a project file"),
  { id: "search_projects", label: "Search projects (Home)", keys: "Mod K", group: "Projects", scope: "home", focus: "none", byCharacter: true, run: (c) => c.focusSearch() },
  projectAction("save", "Save", "Mod S", "[Shift] Mod S"),
  menuAction("export", "Export project", "Projects"),
  menuOnly("close_tab", "Close the project tab"),
  projectAction("undo", "Undo", "Mod Z"),
  projectAction("redo", "Redo", "Shift Mod Z", "Mod Y"),

  ...toolCommands,
  { id: "pan", label: "Pan", keys: "Space Drag", group: "Canvas" },
  {
    id: "deselect", label: "Deselect", keys: "Esc", also: anyModifiers("Esc"), group: "Canvas", scope: "canvas", focus: "text", keepDefault: true,
    run: (c) => c.escape(),
  },
  {
    id: "zoom_in_out", label: "Zoom in / out", keys: "Mod =, Mod −", also: "[Shift] Mod =, [Shift] Mod +, [Shift] Mod -", group: "Canvas", scope: "project", focus: "text",
    run: (_, { chord }) => void actions.run(chord.key === "-" ? "zoom_out" : "zoom_in"),
  },
  projectAction("zoom_reset", "Zoom to 100%", "Mod 0", "[Shift] Mod 0", "Canvas"),
  {
    id: "zoom_fit", label: "Zoom to fit", keys: "Shift 1", also: `Shift [Alt] 1, ${anyModifiers("!")}`, group: "Canvas", scope: "canvas", focus: "text", keepDefault: true,
    run: (c) => c.fit(),
  },
  menuAction("zoom_selection", "Zoom to selection", "Canvas"),
  {
    id: "copy_html", label: "Copy selection as HTML", keys: "Alt Mod C", group: "Canvas", scope: "project", focus: "text",
    run: (c) => void copyHtml(c.docId, c.selectedIds, "html-tailwind"),
  },

  { id: "select_innermost", label: "Select the innermost layer", keys: "Mod Click", group: "Editing" },
  { id: "select_toggle", label: "Add to / take from the selection", keys: "Shift Click", group: "Editing" },
  selection("select_siblings", "Select all beside it", "Mod A", (c) => c.command({ kind: "select", which: "siblings" })),
  selection("select_inside", "Select a layer inside / its parent", "↵, Shift ↵", (c, { chord }) => c.command({ kind: "select", which: chord.shift ? "parent" : "child" })),
  selection("select_next", "Next / previous layer", "Tab, Shift Tab", (c, { chord }) => c.command({ kind: "select", which: chord.shift ? "previous" : "next" })),
  { id: "nudge", label: "Nudge (by 10)", keys: "arrows, Shift arrows", group: "Editing" },
  selection("duplicate", "Duplicate", "Mod D", (c) => c.command({ kind: "duplicate" })),
  { id: "clipboard", label: "Copy / cut / paste", keys: "Mod C, Mod X, Mod V", group: "Editing" },
  selection("group", "Group / ungroup (or release a boolean)", "Mod G, Shift Mod G", (c, { chord }) => c.command({ kind: chord.shift ? "ungroup" : "group" })),
  selection("frame_selection", "Frame selection", "Alt Mod G", (c) => c.command({ kind: "frame" })),
  selection("boolean", "Union / subtract / intersect / exclude", "Alt Mod U, S, I, X", (c, { chord }) => c.command({ kind: "boolean", operation: booleanKeys[chord.key] })),
  selection("forward", "Bring forward / send backward", "Mod ], Mod [", (c, { chord }) => c.command({ kind: "zorder", dir: chord.key === "]" ? "forward" : "backward" })),
  selection("front", "Bring to front / send to back", "Alt Mod ], Alt Mod [", (c, { chord }) => c.command({ kind: "zorder", dir: chord.key === "]" ? "front" : "back" })),
  selection("hide", "Hide / show", "Shift Mod H", (c) => c.command({ kind: "hide" })),
  selection("lock", "Lock / unlock", "Shift Mod L", (c) => c.command({ kind: "lock" })),
  selection("align_across", "Align left / center / right", "Alt A, Alt H, Alt D", (c, { chord }) => c.command({ kind: "align", edge: alignKeys[chord.key] })),
  selection("align_down", "Align top / middle / bottom", "Alt W, Alt V, Alt S", (c, { chord }) => c.command({ kind: "align", edge: alignKeys[chord.key] })),
  selection("flip", "Flip horizontal / vertical", "Shift H, Shift V", (c, { chord }) => c.command({ kind: "flip", axis: chord.key === "h" ? "x" : "y" })),
  selection("component", "Create component", "Alt Mod K", (c) => c.command({ kind: "component" })),
  selection("detach", "Detach instance", "Alt Mod B", (c) => c.command({ kind: "detach" })),
  { id: "measure", label: "Measure to the hovered layer", keys: "Alt", group: "Editing" },
  { id: "rotate_steps", label: "Rotate in 15° steps (drag outside a corner)", keys: "Shift", group: "Editing" },
  { id: "keep_in_parent", label: "Keep a moving layer in its parent (while dragging)", keys: "Space", group: "Editing" },
  { id: "drop_into_smaller", label: "Drop into a frame smaller than the layer (while dragging)", keys: "Mod", group: "Editing" },
  selection("delete", "Delete", "⌫", (c) => c.command({ kind: "delete" }), "Delete"),
  {
    id: "edit_text", label: "Edit text", keys: "↵, Double-click", group: "Editing", scope: "tools", focus: "text",
    when: (c) => !c.drawing() && !c.editingPoints(), run: (c, { target }) => c.editSelected(target),
  },

  menuAction("toggle_left", "Left sidebar", "Panels"),
  menuAction("toggle_right", "Inspector", "Panels"),
  menuAction("present", "Present", "Panels"),

  { id: "prompt_send", label: "Send the prompt", keys: "↵", group: "Agent" },
  { id: "prompt_new_line", label: "New line in the prompt", keys: "Shift ↵", group: "Agent" },

  // Not listed: C and Shift+C for comments, ? opens this list (also inside the desktop app, whose menu has no item for it),
  // and the keys of a pen path or of point editing under way.
  { id: "shortcuts", label: "Keyboard shortcuts", keys: "?", also: "[Shift] ?", group: null, scope: "app", focus: "text", when: () => actions.has("shortcuts"), run: () => void actions.run("shortcuts") },
  { id: "comment_tool", label: "Comment tool", keys: "C", group: null, scope: "comments", focus: "text", run: () => toggleCommenting() },
  { id: "comments_hidden", label: "Hide / show comments", keys: "Shift C", group: null, scope: "comments", focus: "text", run: () => useCommentsUi.getState().toggleHidden() },
  { id: "pen_finish", label: "Finish the path", keys: anyModifiers("↵"), also: anyModifiers("Esc"), group: null, scope: "tools", focus: "text", when: (c) => c.drawing(), run: (c) => c.finishPen() },
  { id: "pen_back", label: "Take back the last point", keys: anyModifiers("⌫"), also: anyModifiers("Delete"), group: null, scope: "tools", focus: "text", when: (c) => c.drawing(), run: (c) => c.penBackspace() },
  { id: "points_leave", label: "Stop editing points", keys: anyModifiers("↵"), also: anyModifiers("Esc"), group: null, scope: "tools", focus: "text", when: (c) => !c.drawing() && c.editingPoints(), run: (c) => c.leavePath() },
  { id: "points_delete", label: "Delete the picked point", keys: anyModifiers("⌫"), also: anyModifiers("Delete"), group: null, scope: "tools", focus: "text", when: (c) => !c.drawing() && c.editingPoints(), run: (c) => c.deleteAnchor() },
];
