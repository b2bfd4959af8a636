// @vitest-environment happy-dom
import { describe, expect, it, vi } from "vitest";
import type { DocNode } from "../document/expand";
import type { EditOp } from "../daemon/types";
import { runCommand, type Command, type CommandEditor } from "../editor/commands";
import { refusals } from "../editor/builders";
import type { KeyLike } from "./chords";
import { dispatchKey, type KeyPress } from "./dispatch";
import type { Scopes } from "./scopes";

const key = (k: string, code: string, mods: Partial<KeyLike> = {}): KeyLike => ({ key: k, code, metaKey: false, ctrlKey: false, shiftKey: false, altKey: false, ...mods });
const mod = { ctrlKey: true };

const event = (k: KeyLike, over: Partial<KeyPress> = {}): KeyPress => ({ ...k, target: document.body, defaultPrevented: false, preventDefault() {}, ...over });

// The command a key press on the canvas asks for, if any.
function commandFor(k: KeyLike): Command | null {
  let asked: Command | null = null;
  const ctx: Scopes["canvas"] = { command: (cmd) => ((asked = cmd), true), escape: () => undefined, fit: () => undefined };
  dispatchKey("canvas", event(k), ctx, false);
  return asked;
}

describe("the canvas's selection command keys", () => {
  it.each<[string, KeyLike, unknown]>([
    ["Mod+A", key("a", "KeyA", mod), { kind: "select", which: "siblings" }],
    ["Enter", key("Enter", "Enter"), { kind: "select", which: "child" }],
    ["Shift+Enter", key("Enter", "Enter", { shiftKey: true }), { kind: "select", which: "parent" }],
    ["Tab", key("Tab", "Tab"), { kind: "select", which: "next" }],
    ["Shift+Tab", key("Tab", "Tab", { shiftKey: true }), { kind: "select", which: "previous" }],
    ["Delete", key("Delete", "Delete"), { kind: "delete" }],
    ["Backspace", key("Backspace", "Backspace"), { kind: "delete" }],
    ["Mod+D", key("d", "KeyD", { metaKey: true }), { kind: "duplicate" }],
    ["Mod+G", key("g", "KeyG", mod), { kind: "group" }],
    ["Mod+Shift+G", key("G", "KeyG", { ...mod, shiftKey: true }), { kind: "ungroup" }],
    ["Mod+Alt+G (typed ©)", key("©", "KeyG", { metaKey: true, altKey: true }), { kind: "frame" }],
    ["Mod+Alt+U", key("u", "KeyU", { ...mod, altKey: true }), { kind: "boolean", operation: "union" }],
    ["Mod+Alt+S", key("s", "KeyS", { ...mod, altKey: true }), { kind: "boolean", operation: "subtract" }],
    ["Mod+Alt+I", key("i", "KeyI", { ...mod, altKey: true }), { kind: "boolean", operation: "intersect" }],
    ["Mod+Alt+X", key("x", "KeyX", { ...mod, altKey: true }), { kind: "boolean", operation: "exclude" }],
    ["Mod+Alt+K", key("k", "KeyK", { ...mod, altKey: true }), { kind: "component" }],
    ["Mod+Alt+B", key("b", "KeyB", { ...mod, altKey: true }), { kind: "detach" }],
    ["Mod+]", key("]", "BracketRight", mod), { kind: "zorder", dir: "forward" }],
    ["Mod+Alt+]", key("‘", "BracketRight", { metaKey: true, altKey: true }), { kind: "zorder", dir: "front" }],
    ["Mod+[", key("[", "BracketLeft", mod), { kind: "zorder", dir: "backward" }],
    ["Mod+Alt+[", key("“", "BracketLeft", { ...mod, altKey: true }), { kind: "zorder", dir: "back" }],
    ["Mod+Shift+H", key("H", "KeyH", { ...mod, shiftKey: true }), { kind: "hide" }],
    ["Mod+Shift+L", key("L", "KeyL", { ...mod, shiftKey: true }), { kind: "lock" }],
    ["Alt+A (typed å)", key("å", "KeyA", { altKey: true }), { kind: "align", edge: "left" }],
    ["Alt+H", key("˙", "KeyH", { altKey: true }), { kind: "align", edge: "hcentre" }],
    ["Alt+D", key("∂", "KeyD", { altKey: true }), { kind: "align", edge: "right" }],
    ["Alt+W", key("∑", "KeyW", { altKey: true }), { kind: "align", edge: "top" }],
    ["Alt+V", key("√", "KeyV", { altKey: true }), { kind: "align", edge: "vcentre" }],
    ["Alt+S", key("ß", "KeyS", { altKey: true }), { kind: "align", edge: "bottom" }],
    ["Shift+H", key("H", "KeyH", { shiftKey: true }), { kind: "flip", axis: "x" }],
    ["Shift+V", key("V", "KeyV", { shiftKey: true }), { kind: "flip", axis: "y" }],
    ["a plain letter", key("h", "KeyH"), null],
    ["Mod+C stays with the clipboard", key("c", "KeyC", mod), null],
    ["Mod+Shift+A", key("A", "KeyA", { ...mod, shiftKey: true }), null],
  ])("%s", (_, e, want) => {
    expect(commandFor(e)).toEqual(want);
  });
});

function env(over: Partial<CommandEditor> = {}) {
  const page: DocNode[] = [
    { id: "a", type: "rectangle", x: 0, y: 0 },
    { id: "b", type: "rectangle", x: 50, y: 0 },
    { id: "i", type: "ref", ref: "a" },
  ];
  const sent: EditOp[][] = [];
  const selected: string[][] = [];
  const toasts: string[] = [];
  const e: CommandEditor = {
    page,
    boxOf: (id) => ({ a: { x: 0, y: 0, width: 10, height: 10 }, b: { x: 50, y: 0, width: 10, height: 10 } })[id],
    selectedIds: ["a", "b"],
    select: (ids) => void selected.push(ids),
    edit: vi.fn(async (ops: EditOp[]) => {
      sent.push(ops);
      return { ids: ["new1", "new2"], warnings: null };
    }),
    pauseText: null,
    toast: (t) => void toasts.push(t),
    ...over,
  };
  return { e, sent, selected, toasts };
}

const canvas = (e: CommandEditor): Scopes["canvas"] => ({ command: (cmd) => runCommand(cmd, e), escape: () => undefined, fit: () => undefined });
const press = (k: KeyLike, e: CommandEditor, over: Partial<KeyPress> = {}) => dispatchKey("canvas", event(k, over), canvas(e), false) !== null;

describe("running a selection command from its key", () => {
  it("groups and selects the made group", async () => {
    const { e, sent, selected } = env();
    expect(press(key("g", "KeyG", mod), e)).toBe(true);
    await vi.waitFor(() => expect(selected).toEqual([["new1"]]));
    expect(sent[0][0]).toMatchObject({ op: "insert", parent: "document", node: { type: "group", name: "Group 1" } });
  });

  it("shows a refusal as a toast and sends nothing", () => {
    const { e, sent, toasts } = env({ selectedIds: ["a", "i"] });
    expect(press(key("u", "KeyU", { ...mod, altKey: true }), e)).toBe(true);
    expect(toasts).toEqual([refusals.boolean]);
    expect(sent).toEqual([]);
  });

  it("shows the pause text while paused and sends nothing", () => {
    const { e, sent, toasts } = env({ pauseText: "An agent is working." });
    expect(press(key("Delete", "Delete"), e)).toBe(true);
    expect(toasts).toEqual(["An agent is working."]);
    expect(sent).toEqual([]);
  });

  it("leaves the selection as it was when the edit fails", async () => {
    const { e, selected } = env({ edit: async () => undefined });
    press(key("Delete", "Delete"), e);
    await Promise.resolve();
    await Promise.resolve();
    expect(selected).toEqual([]);
  });

  it("hides instance paths with the toast and does nothing else on them", async () => {
    const { e, sent, toasts, selected } = env({ selectedIds: ["i/x"] });
    expect(press(key("d", "KeyD", mod), e)).toBe(true);
    expect(sent).toEqual([]);
    press(key("Backspace", "Backspace"), e);
    await vi.waitFor(() => expect(toasts).toEqual([refusals.instanceHidden]));
    expect(sent).toEqual([[{ op: "update", id: "i/x", props: { enabled: false } }]]);
    expect(selected).toEqual([[]]);
  });

  it("selects neighbours without editing and lets unknown keys pass", () => {
    const { e, sent, selected } = env({ selectedIds: ["b"] });
    expect(press(key("Tab", "Tab"), e)).toBe(true);
    expect(press(key("a", "KeyA", mod), e)).toBe(true);
    expect(press(key("Enter", "Enter"), e)).toBe(false); // a rectangle has no children
    expect(press(key("q", "KeyQ"), e)).toBe(false);
    expect(selected).toEqual([["i"], ["a", "b", "i"]]);
    expect(sent).toEqual([]);
  });

  it("leaves keys a text editor already took", () => {
    const { e, selected } = env();
    expect(press(key("Tab", "Tab"), e, { defaultPrevented: true })).toBe(false);
    expect(selected).toEqual([]);
  });
});
