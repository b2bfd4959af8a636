// Desktop behaviour of screens that a browser also loads: each does nothing outside the desktop
// program, and only there loads the desktop module.
import { useEffect, useState } from "react";
import { inDesktop, loadDesktop, withDesktop } from "./bridge";

// The editor-only items of the program's menu are enabled while the calling view is mounted.
// The program's answers do not matter to the page: failures are ignored.
export function useEditorMenus(): void {
  useEffect(() => {
    if (!inDesktop()) return;
    const set = (enabled: boolean) =>
      void withDesktop((d) => d.setEditorMenus(enabled)).catch(() => undefined);
    set(true);
    return () => set(false);
  }, []);
}

// Whether the program's window is fullscreen: read at start and again whenever the window is
// resized. Always false in a browser.
export function useWindowFullscreen(): boolean {
  const [fullscreen, setFullscreen] = useState(false);
  useEffect(() => {
    if (!inDesktop()) return;
    let gone = false;
    const read = () => {
      void loadDesktop()
        .then((d) => d?.window.isFullscreen())
        .then(
          (on) => {
            if (!gone && on !== undefined) setFullscreen(on);
          },
          (err) => console.error("Could not read fullscreen state", err),
        );
    };
    read();
    // The page's own resize event follows the window; subscribing to it cannot fail.
    window.addEventListener("resize", read);
    return () => {
      gone = true;
      window.removeEventListener("resize", read);
    };
  }, []);
  return fullscreen;
}

// Present's fullscreen inside the desktop program: the window's own. Present calls this where a
// browser would use the page's Fullscreen interface; false in a browser, where it does nothing.
export async function setWindowFullscreen(on: boolean): Promise<boolean> {
  const d = await loadDesktop();
  if (!d) return false;
  await d.window.setFullscreen(on);
  return true;
}

// A window button's action; a failure is shown as "Window action failed: <error>".
export async function windowAction(
  act: "minimize" | "toggleMaximize" | "close",
  report: (text: string) => void,
): Promise<void> {
  try {
    await withDesktop((d) => d.window[act]());
  } catch (err) {
    report(`Window action failed: ${err instanceof Error ? err.message : String(err)}`);
  }
}

// A press on the title bar's free space moves the window.
export function startWindowDrag(): void {
  void withDesktop((d) => d.window.startDragging()).catch((err) => console.error(err));
}
