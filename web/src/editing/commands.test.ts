import { describe, expect, it, vi } from "vitest";
import type { DocNode } from "../document/expand";
import type { EditOp } from "../daemon/types";
import { commandFor, focusKeeps, onKey, type CommandEnv, type KeyLike } from "./commands";
import { refusals } from "./builders";

const key = (k: string, code: string, mods: Partial<KeyLike> = {}): KeyLike => ({ key: k, code, metaKey: false, ctrlKey: false, shiftKey: false, altKey: false, ...mods });
const mod = { ctrlKey: true };

describe("commandFor", () => {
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

describe("focusKeeps", () => {
  const el = (html: string, pick = "[data-t]") => {
    document.body.innerHTML = html;
    return document.querySelector(pick)!;
  };
  it.each<[string, string, string, boolean]>([
    ["an input keeps everything", "<input data-t>", "Delete", true],
    ["a menu keeps everything", '<div role="menu"><div data-t tabindex="0">x</div></div>', "Delete", true],
    ["a dialog keeps everything", '<div role="dialog"><span data-t>x</span></div>', "g", true],
    ["a list box keeps everything", '<ul role="listbox"><li data-t role="option">x</li></ul>', "Delete", true],
    ["a button keeps Enter", "<button data-t>x</button>", "Enter", true],
    ["a button keeps Tab", "<button data-t>x</button>", "Tab", true],
    ["a button leaves Delete", "<button data-t>x</button>", "Delete", false],
    ["a link keeps Enter", '<a data-t href="#">x</a>', "Enter", true],
    ["a tab keeps arrows", '<div data-t role="tab">x</div>', "ArrowLeft", true],
    ["a slider keeps arrows", '<div data-t role="slider">x</div>', "ArrowUp", true],
    ["a radio group keeps Enter", '<div role="radiogroup"><span data-t>x</span></div>', "Enter", true],
    ["a plain element leaves Enter", "<div data-t>x</div>", "Enter", false],
  ])("%s", (_, html, k, want) => {
    expect(focusKeeps(el(html), k)).toBe(want);
  });
});

function env(over: Partial<CommandEnv> = {}) {
  const page: DocNode[] = [
    { id: "a", type: "rectangle", x: 0, y: 0 },
    { id: "b", type: "rectangle", x: 50, y: 0 },
    { id: "i", type: "ref", ref: "a" },
  ];
  const sent: EditOp[][] = [];
  const selected: string[][] = [];
  const toasts: string[] = [];
  const e: CommandEnv = {
    page,
    boxOf: (id) => ({ a: { x: 0, y: 0, width: 10, height: 10 }, b: { x: 50, y: 0, width: 10, height: 10 } })[id],
    selection: ["a", "b"],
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

const press = (k: KeyLike, e: CommandEnv) => onKey({ ...k, target: document.body }, e);

describe("onKey", () => {
  it("groups and selects the made group", async () => {
    const { e, sent, selected } = env();
    expect(press(key("g", "KeyG", mod), e)).toBe(true);
    await vi.waitFor(() => expect(selected).toEqual([["new1"]]));
    expect(sent[0][0]).toMatchObject({ op: "insert", parent: "document", node: { type: "group", name: "Group 1" } });
  });

  it("shows a refusal as a toast and sends nothing", () => {
    const { e, sent, toasts } = env({ selection: ["a", "i"] });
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
    const { e, sent, toasts, selected } = env({ selection: ["i/x"] });
    expect(press(key("d", "KeyD", mod), e)).toBe(true);
    expect(sent).toEqual([]);
    press(key("Backspace", "Backspace"), e);
    await vi.waitFor(() => expect(toasts).toEqual([refusals.instanceHidden]));
    expect(sent).toEqual([[{ op: "update", id: "i/x", props: { enabled: false } }]]);
    expect(selected).toEqual([[]]);
  });

  it("selects neighbours without editing and lets unknown keys pass", () => {
    const { e, sent, selected } = env({ selection: ["b"] });
    expect(press(key("Tab", "Tab"), e)).toBe(true);
    expect(press(key("a", "KeyA", mod), e)).toBe(true);
    expect(press(key("Enter", "Enter"), e)).toBe(false); // a rectangle has no children
    expect(press(key("q", "KeyQ"), e)).toBe(false);
    expect(selected).toEqual([["i"], ["a", "b", "i"]]);
    expect(sent).toEqual([]);
  });

  it("leaves keys a text editor already took", () => {
    const { e, selected } = env();
    expect(onKey({ ...key("Tab", "Tab"), defaultPrevented: true }, e)).toBe(false);
    expect(selected).toEqual([]);
  });
});
