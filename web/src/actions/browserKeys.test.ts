import { describe, expect, it } from "vitest";
import { browserAction, type KeyLike } from "./browserKeys";

const k = (key: string, code: string, mods: Partial<KeyLike> = {}): KeyLike => ({
  key, code, metaKey: false, ctrlKey: false, altKey: false, shiftKey: false, ...mods,
});

describe("browser action keys", () => {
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
  ])("$name runs $want", ({ e, want }) => {
    expect(browserAction(e, false)).toBe(want);
  });

  it("leaves ? to text fields", () => {
    expect(browserAction(k("?", "Slash", { shiftKey: true }), true)).toBeNull();
  });
});
