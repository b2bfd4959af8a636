// Named actions: each name has a stack of handlers; the newest mounted view wins.
import { useEffect, useRef } from "react";
import { editingText } from "../util/focus";

export type ActionName =
  | "close_tab" | "save" | "export" | "undo" | "redo"
  | "zoom_in" | "zoom_out" | "zoom_reset" | "zoom_fit" | "zoom_selection"
  | "toggle_left" | "toggle_right" | "present" | "new_project" | "open"
  | "shortcuts" | "feedback" | "docs" | "changelog" | "website" | "settings";

type Handler = () => void;

export class ActionRegistry {
  private stacks = new Map<ActionName, Handler[]>();

  // Returns the function that removes this registration.
  register(name: ActionName, handler: Handler): () => void {
    const stack = this.stacks.get(name) ?? [];
    stack.push(handler);
    this.stacks.set(name, stack);
    return () => {
      const s = this.stacks.get(name);
      if (!s) return;
      const i = s.lastIndexOf(handler);
      if (i >= 0) s.splice(i, 1);
    };
  }

  has(name: ActionName): boolean {
    return (this.stacks.get(name)?.length ?? 0) > 0;
  }

  // Runs the newest handler; undo and redo inside a text field stay the field's own.
  run(name: ActionName): boolean {
    if ((name === "undo" || name === "redo") && editingText()) {
      document.execCommand(name);
      return true;
    }
    const stack = this.stacks.get(name);
    const handler = stack?.[stack.length - 1];
    if (!handler) return false;
    handler();
    return true;
  }
}

export const actions = new ActionRegistry();

// Registers the handler while the calling view is mounted; the latest handler is always called.
export function useAction(name: ActionName, handler: Handler): void {
  const ref = useRef(handler);
  ref.current = handler;
  useEffect(() => actions.register(name, () => ref.current()), [name]);
}
