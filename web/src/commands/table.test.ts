// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from "vitest";
import { actions, type ActionName } from "../actions/registry";
import { useCanvasView } from "../stores/canvasView";
import { parseKeys, type Chord, type Held, type KeyLike } from "./chords";
import { boundChords, dispatchKey, type KeyPress } from "./dispatch";
import menuKeys from "./menuKeys.json";
import { commandTable, type Entry } from "./table";
import type { Scope } from "./scopes";

const k = (key: string, code: string, mods: Partial<KeyLike> = {}): KeyLike => ({
  key, code, metaKey: false, ctrlKey: false, altKey: false, shiftKey: false, ...mods,
});

function press(e: KeyLike, target: EventTarget | null = document.body) {
  let prevented = false;
  const ev: KeyPress = { ...e, target, defaultPrevented: false, preventDefault: () => void (prevented = true) };
  return { ev, prevented: () => prevented };
}

describe("the command table", () => {
  it("reads every entry's keys, has unique ids and binds a key for every entry it runs", () => {
    for (const entry of commandTable) {
      expect(() => parseKeys(entry.keys), entry.id).not.toThrow();
      if (entry.scope) {
        expect(() => boundChords(entry), entry.id).not.toThrow();
        expect(boundChords(entry).length, entry.id).toBeGreaterThan(0);
      }
    }
    const ids = commandTable.map((e) => e.id);
    expect(new Set(ids).size).toBe(ids.length);
  });

  it.each<[string, Chord[]]>([
    ["Alt Mod U, S", [
      { key: "u", mod: true, shift: false, alt: true, gesture: undefined },
      { key: "s", mod: true, shift: false, alt: true, gesture: undefined },
    ]],
    ["↵, Shift ↵", [
      { key: "Enter", mod: false, shift: false, alt: false, gesture: undefined },
      { key: "Enter", mod: false, shift: true, alt: false, gesture: undefined },
    ]],
    ["[Shift] Mod −", [{ key: "-", mod: true, shift: "either", alt: false, gesture: undefined }]],
    ["Space Drag", [{ key: " ", mod: false, shift: false, alt: false, gesture: "Drag" }]],
  ])("reads %s", (text, want) => {
    expect(parseKeys(text)).toEqual(want);
  });

  it.each(["Ctrl K", "Mod KK", "Shift Enter", "Alt Mod U,, S", "Hyper X"])("refuses %s", (text) => {
    expect(() => parseKeys(text)).toThrow();
  });

  // Scopes whose views can be mounted together: the root's with Home's, or with a project's, its
  // canvas and the canvas's tools.
  const together: Scope[][] = [["app", "home"], ["app", "project", "comments", "canvas", "tools"]];
  // Chords two entries share on purpose: the first listed takes the key first and passes it on
  // when it does not apply.
  const shared = new Set([
    "edit_text>select_inside", // the tools listen first; Enter edits a lone text or path, else selects inside
    "pen_finish>deselect", "pen_finish>select_inside", "pen_back>delete", // only while a pen path is drawn
    "points_leave>deselect", "points_leave>select_inside", "points_delete>delete", // only while points are edited
    "pen_finish>edit_text", "pen_finish>points_leave", "points_leave>edit_text", "pen_back>points_delete", // exclusive states of the tools
  ]);
  const overlap = (a: Held, b: Held) => a === "either" || b === "either" || a === b;
  const clash = (a: Chord, b: Chord) => a.key === b.key && overlap(a.mod, b.mod) && overlap(a.shift, b.shift) && overlap(a.alt, b.alt);

  it("gives no chord to two entries that can be live at once, but the deliberate ones", () => {
    const bound = commandTable.filter((e): e is Entry & { scope: Scope } => !!e.scope);
    const found: string[] = [];
    for (const [i, a] of bound.entries()) {
      for (const b of bound.slice(i + 1)) {
        if (!together.some((s) => s.includes(a.scope) && s.includes(b.scope))) continue;
        if (!boundChords(a).some((ca) => boundChords(b).some((cb) => clash(ca, cb)))) continue;
        const pair = [a, b].sort((x, y) => (x.scope === "tools" ? 0 : 1) - (y.scope === "tools" ? 0 : 1));
        const name = `${pair[0].id}>${pair[1].id}`;
        if (!shared.has(name) && !shared.has(`${pair[1].id}>${pair[0].id}`)) found.push(name);
      }
    }
    expect(found).toEqual([]);
  });

  it("takes the desktop menu's keys from its data file, and only those", () => {
    const menu = commandTable.filter((e) => (e.scope === "app" && e.menu) || e.desktopOnly);
    expect(menu.map((e) => [e.id, e.keys]).sort()).toEqual(menuKeys.map((m) => [m.id, m.keys]).sort());
    // The desktop build reads each chord as Mod, maybe Shift or Alt, and one letter or digit.
    for (const m of menuKeys) {
      const chords = parseKeys(m.keys);
      expect(chords, m.keys).toHaveLength(1);
      expect(m.keys, m.id).toMatch(/^(Shift |Alt )?Mod [A-Z0-9]$/);
    }
  });
});

describe("the keys of named actions at the root", () => {
  const ran: string[] = [];
  const offs: (() => void)[] = [];
  const register = (...names: ActionName[]) => {
    for (const n of names) offs.push(actions.register(n, () => ran.push(n)));
  };
  afterEach(() => {
    for (const off of offs.splice(0)) off();
    ran.length = 0;
    document.body.innerHTML = "";
  });

  it.each([
    { name: "Ctrl+Alt+1", e: k("1", "Digit1", { ctrlKey: true, altKey: true }), want: "toggle_left" },
    { name: "Cmd+Alt+1 on a Mac keyboard (¡)", e: k("¡", "Digit1", { metaKey: true, altKey: true }), want: "toggle_left" },
    { name: "Ctrl+Alt+2", e: k("2", "Digit2", { ctrlKey: true, altKey: true }), want: "toggle_right" },
    { name: "Ctrl+Alt+P", e: k("p", "KeyP", { ctrlKey: true, altKey: true }), want: "present" },
    { name: "Ctrl+Shift+E", e: k("E", "KeyE", { ctrlKey: true, shiftKey: true }), want: "export" },
    { name: "Ctrl+Shift+2 (@)", e: k("@", "Digit2", { ctrlKey: true, shiftKey: true }), want: "zoom_selection" },
    { name: "?", e: k("?", "Slash", { shiftKey: true }), want: "shortcuts" },
    { name: "Ctrl+E alone", e: k("e", "KeyE", { ctrlKey: true }), want: null },
    { name: "Ctrl+Alt+Shift+1", e: k("1", "Digit1", { ctrlKey: true, altKey: true, shiftKey: true }), want: null },
    { name: "Alt+1 without Mod", e: k("1", "Digit1", { altKey: true }), want: null },
    { name: "Ctrl+N (the browser's own)", e: k("n", "KeyN", { ctrlKey: true }), want: null },
  ])("in a browser $name runs $want", ({ e, want }) => {
    register("toggle_left", "toggle_right", "present", "export", "zoom_selection", "shortcuts", "new_project");
    const p = press(e);
    dispatchKey("app", p.ev, {}, false);
    expect(ran).toEqual(want ? [want] : []);
    expect(p.prevented()).toBe(want !== null);
  });

  it("inside the desktop app leaves the menu's keys to the program but runs ?", () => {
    register("toggle_left", "shortcuts");
    dispatchKey("app", press(k("1", "Digit1", { ctrlKey: true, altKey: true })).ev, {}, true);
    dispatchKey("app", press(k("?", "Slash", { shiftKey: true })).ev, {}, true);
    expect(ran).toEqual(["shortcuts"]);
  });

  it("leaves ? to text fields, and a key whose action no view registered to the page", () => {
    register("shortcuts");
    document.body.innerHTML = "<input>";
    dispatchKey("app", press(k("?", "Slash", { shiftKey: true }), document.querySelector("input")).ev, {}, false);
    expect(ran).toEqual([]);
    const p = press(k("1", "Digit1", { ctrlKey: true, altKey: true }));
    dispatchKey("app", p.ev, {}, false);
    expect(p.prevented()).toBe(false);
  });
});

describe("the keys of an open project", () => {
  const ran: string[] = [];
  const offs: (() => void)[] = [];
  afterEach(() => {
    for (const off of offs.splice(0)) off();
    ran.length = 0;
    useCanvasView.getState().setTool("select");
    document.body.innerHTML = "";
  });

  it.each([
    { name: "Ctrl+Z", e: k("z", "KeyZ", { ctrlKey: true }), want: "undo" },
    { name: "Cmd+Shift+Z", e: k("Z", "KeyZ", { metaKey: true, shiftKey: true }), want: "redo" },
    { name: "Ctrl+Y", e: k("y", "KeyY", { ctrlKey: true }), want: "redo" },
    { name: "Ctrl+Shift+Y", e: k("Y", "KeyY", { ctrlKey: true, shiftKey: true }), want: null },
    { name: "Ctrl+S", e: k("s", "KeyS", { ctrlKey: true }), want: "save" },
    { name: "Ctrl+Shift+S", e: k("S", "KeyS", { ctrlKey: true, shiftKey: true }), want: "save" },
    { name: "Ctrl+Alt+S", e: k("s", "KeyS", { ctrlKey: true, altKey: true }), want: null },
    { name: "Ctrl+=", e: k("=", "Equal", { ctrlKey: true }), want: "zoom_in" },
    { name: "Ctrl+Shift+= (+)", e: k("+", "Equal", { ctrlKey: true, shiftKey: true }), want: "zoom_in" },
    { name: "Ctrl+-", e: k("-", "Minus", { ctrlKey: true }), want: "zoom_out" },
    { name: "Ctrl+0", e: k("0", "Digit0", { ctrlKey: true }), want: "zoom_reset" },
    { name: "Ctrl+Shift+0 ())", e: k(")", "Digit0", { ctrlKey: true, shiftKey: true }), want: null },
    // The character counts here, not the key's place: Ctrl+Z on a layout with Z where QWERTY has Y.
    { name: "Ctrl+Z typed on the Y key", e: k("z", "KeyY", { ctrlKey: true }), want: "undo" },
  ])("$name runs $want", ({ e, want }) => {
    for (const n of ["undo", "redo", "save", "zoom_in", "zoom_out", "zoom_reset"] as const) offs.push(actions.register(n, () => ran.push(n)));
    const p = press(e);
    dispatchKey("project", p.ev, { docId: "d", selectedIds: [] }, false);
    expect(ran).toEqual(want ? [want] : []);
    expect(p.prevented()).toBe(want !== null);
  });

  it.each([
    ["v", "select"], ["h", "hand"], ["f", "frame"], ["a", "frame"], ["r", "rectangle"], ["o", "ellipse"], ["l", "line"], ["p", "pen"], ["t", "text"],
  ])("%s chooses the %s tool and leaves the key's default", (key, tool) => {
    useCanvasView.getState().setTool(key === "v" ? "hand" : "select");
    const p = press(k(key, `Key${key.toUpperCase()}`));
    expect(dispatchKey("project", p.ev, { docId: "d", selectedIds: [] }, false)?.id).toMatch(/^tool\./);
    expect(useCanvasView.getState().tool).toBe(tool);
    expect(p.prevented()).toBe(false);
  });

  it("leaves every key to a text field, and tools to Shift", () => {
    offs.push(actions.register("undo", () => ran.push("undo")));
    document.body.innerHTML = "<textarea></textarea>";
    const field = document.querySelector("textarea");
    expect(dispatchKey("project", press(k("z", "KeyZ", { ctrlKey: true }), field).ev, { docId: "d", selectedIds: [] }, false)).toBeNull();
    expect(dispatchKey("project", press(k("r", "KeyR"), field).ev, { docId: "d", selectedIds: [] }, false)).toBeNull();
    expect(dispatchKey("project", press(k("R", "KeyR", { shiftKey: true })).ev, { docId: "d", selectedIds: [] }, false)).toBeNull();
    expect(ran).toEqual([]);
    expect(useCanvasView.getState().tool).toBe("select");
  });
});
