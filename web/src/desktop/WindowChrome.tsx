// The window's own controls, for a window without a frame: minimize, maximize, close and a
// handle that moves the window. The editor's title bar holds them itself; every other screen
// (Home, Settings, the error screens) gets them at its top right, above any dialog. Nothing in a
// browser, nor on macOS, where the system keeps its own window buttons.
import { useEffect } from "react";
import { toast } from "sonner";
import { create } from "zustand";
import { isMac } from "../util/environment";
import { inDesktop } from "./bridge";
import { startWindowDrag, windowAction } from "./hooks";
import { Icon } from "../icons/Icon";

// How many mounted title bars show the window buttons themselves.
const useTitleBars = create<{ count: number }>(() => ({ count: 0 }));

// For a title bar that shows the window buttons: the screen-wide ones step aside meanwhile.
export function useOwnWindowButtons(): void {
  useEffect(() => {
    useTitleBars.setState((s) => ({ count: s.count + 1 }));
    return () => useTitleBars.setState((s) => ({ count: s.count - 1 }));
  }, []);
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
  const titleBar = useTitleBars((s) => s.count > 0);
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
