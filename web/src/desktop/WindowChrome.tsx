// The window's own controls, for a window without a frame: minimize, maximize, close and a
// handle that moves the window. The editor's title bar and Present's bar hold them themselves;
// every other screen
// (Home, Settings, the error screens) gets them at its top right, above any dialog. Nothing in a
// browser, nor on macOS, where the system keeps its own window buttons.
import { useEffect, useState } from "react";
import { toast } from "sonner";
import { create } from "zustand";
import { isMac } from "../util/environment";
import { inDesktop } from "./bridge";
import { startWindowDrag, windowAction } from "./hooks";
import { Icon } from "../icons/Icon";

// The bars that can hold the window buttons, in the order they were mounted. Only the newest
// shows them: a bar laid over another (Present over the editor) must not have the other's
// buttons floating above its own controls.
const useButtonOwners = create<{ owners: number[] }>(() => ({ owners: [] }));
let nextOwner = 1;

// For a bar that shows the window buttons: the screen-wide ones step aside meanwhile. True
// while this bar is the one to show them.
export function useOwnWindowButtons(): boolean {
  const [id] = useState(() => nextOwner++);
  useEffect(() => {
    useButtonOwners.setState((s) => ({ owners: [...s.owners, id] }));
    return () => useButtonOwners.setState((s) => ({ owners: s.owners.filter((o) => o !== id) }));
  }, [id]);
  return useButtonOwners((s) => s.owners.at(-1) === id);
}

const act = (a: "minimize" | "toggleMaximize" | "close") => void windowAction(a, (text) => toast.error(text));

// Minimize, maximize and close. They stay usable while a dialog covers the page.
export function WindowButtons() {
  return (
    <div className="titlebar-window window-buttons" data-no-drag>
      <button type="button" className="btn ghost" aria-label="Minimize" title="Minimize" onClick={() => act("minimize")}><Icon name="minus" size={14} /></button>
      <button type="button" className="btn ghost" aria-label="Maximize" title="Maximize" onClick={() => act("toggleMaximize")}><Icon name="square" size={12} /></button>
      <button type="button" className="btn ghost" aria-label="Close window" title="Close window" onClick={() => act("close")}><Icon name="x" size={14} /></button>
    </div>
  );
}

export function WindowChrome() {
  const titleBar = useButtonOwners((s) => s.owners.length > 0);
  if (!inDesktop() || isMac() || titleBar) return null;
  return (
    // A press here is the window's, not the page's: an open dialog does not take it as a press
    // outside itself and close.
    <div className="window-chrome" role="group" aria-label="Window" onPointerDown={(e) => e.stopPropagation()}>
      <span
        className="window-grip"
        title="Move window"
        data-testid="window-grip"
        onMouseDown={(e) => {
          if (e.button === 0) startWindowDrag();
        }}
        onDoubleClick={() => act("toggleMaximize")}
      >
        ⠿
      </span>
      <WindowButtons />
    </div>
  );
}
