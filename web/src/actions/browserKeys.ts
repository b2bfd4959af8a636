// Keys that run named actions in a browser tab. Inside the desktop app the program sends the menu's
// actions itself (as "menu" events), so the page leaves those keys alone there or they would run
// twice; "?" has no menu item, so it opens the shortcuts there too.
import { useEffect } from "react";
import { inDesktop } from "../desktop/bridge";
import { actions, type ActionName } from "./registry";

export interface KeyLike {
  key: string;
  code: string;
  metaKey: boolean;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

function typing(target: EventTarget | null): boolean {
  if (typeof HTMLElement === "undefined" || !(target instanceof HTMLElement)) return false;
  const tag = target.tagName;
  return tag === "INPUT" || tag === "TEXTAREA" || tag === "SELECT" || target.isContentEditable;
}

// Digits and letters are read from the key's place, since Shift and Alt change the character.
export function browserAction(e: KeyLike, inTextField: boolean): ActionName | null {
  const mod = e.metaKey || e.ctrlKey;
  if (mod && e.altKey && !e.shiftKey) {
    if (e.code === "Digit1") return "toggle_left";
    if (e.code === "Digit2") return "toggle_right";
    if (e.code === "KeyP") return "present";
    return null;
  }
  if (mod && e.shiftKey && !e.altKey) {
    if (e.code === "KeyE") return "export";
    if (e.code === "Digit2") return "zoom_selection";
    return null;
  }
  if (!mod && !e.altKey && e.key === "?" && !inTextField) return "shortcuts";
  return null;
}

// The actions whose keys the page handles inside the desktop app.
export function pageHandlesInDesktop(name: ActionName): boolean {
  return name === "shortcuts";
}

// A key is consumed only when a handler for its action is registered.
export function useBrowserActionKeys(): void {
  useEffect(() => {
    const shell = inDesktop();
    const onKey = (e: KeyboardEvent) => {
      const name = browserAction(e, typing(e.target));
      if (!name || (shell && !pageHandlesInDesktop(name)) || !actions.has(name)) return;
      e.preventDefault();
      actions.run(name);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
}
