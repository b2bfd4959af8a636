// The canvas's keys, outside text fields: the tool's own keys first (the select tool's arrows
// nudge the selection), then the command table's "canvas" scope, then Space, which pans while held
// and keeps a moving layer in its parent. The held modifiers follow every key.
import { useEffect, useRef, useState } from "react";
import type { Editor } from "../editor/Editor";
import { runCommand } from "../editor/commands";
import { focusKeeps, typingIn } from "../util/focus";
import { dispatchKey } from "../commands/dispatch";
import type { Scopes } from "../commands/scopes";
import { useCanvasView } from "../stores/canvasView";
import { modifiersAfter, useModifiers } from "./modifiers";
import type { ToolKey } from "./tools/tool";

export const drawingTools = new Set(["frame", "rectangle", "ellipse", "line", "pen", "text"]);

const isMod = (e: { metaKey: boolean; ctrlKey: boolean }) => e.metaKey || e.ctrlKey;

export interface CanvasKeys {
  // The current tool's keys; true when it took the key.
  toolKey(key: ToolKey): boolean;
  fit(): void;
}

// Whether Space is held.
export function useCanvasKeys(editor: Editor, keys: CanvasKeys): boolean {
  const [space, setSpace] = useState(false);
  const current = useRef(keys);
  current.current = keys;
  useEffect(() => {
    // The selection commands read the page and the selection as they are at the key press.
    const scope: Scopes["canvas"] = {
      command: (cmd) => runCommand(cmd, editor),
      escape: () => {
        if (drawingTools.has(useCanvasView.getState().tool)) useCanvasView.getState().setTool("select");
        else editor.selection.select(null);
      },
      fit: () => current.current.fit(),
    };
    const down = (e: KeyboardEvent) => {
      useModifiers.getState().set(modifiersAfter(e));
      if (typingIn(e.target)) return;
      // Arrows nudge the selection (and any other key commits a nudge under way); they stay with a
      // focused button, link, tab, slider or radio group, and with menus and dialogs.
      if (!focusKeeps(e.target, e.key) && current.current.toolKey({ key: e.key, shiftKey: e.shiftKey, mod: isMod(e) })) {
        e.preventDefault();
        return;
      }
      if (dispatchKey("canvas", e, scope)) return;
      if (e.key === " ") {
        if (e.target instanceof HTMLButtonElement) return;
        setSpace(true);
        useModifiers.getState().set({ keep: true });
        e.preventDefault();
      }
    };
    const up = (e: KeyboardEvent) => {
      useModifiers.getState().set(modifiersAfter(e));
      if (e.key === " ") {
        setSpace(false);
        useModifiers.getState().set({ keep: false });
      }
    };
    // Keys released while the window is in the background are never reported.
    const blur = () => {
      setSpace(false);
      useModifiers.getState().clear();
    };
    window.addEventListener("keydown", down);
    window.addEventListener("keyup", up);
    window.addEventListener("blur", blur);
    return () => {
      window.removeEventListener("keydown", down);
      window.removeEventListener("keyup", up);
      window.removeEventListener("blur", blur);
      useModifiers.getState().clear();
    };
  }, [editor]);
  return space;
}
