// Fullscreen for the player: the window's own inside the desktop program, the page's Fullscreen
// interface on the player's element in a browser. Leaving the player leaves a fullscreen it
// entered.
import { useCallback, useEffect, useRef, useState, type RefObject } from "react";
import { inDesktop } from "../desktop/bridge";
import { setWindowFullscreen, useWindowFullscreen } from "../desktop/hooks";

export interface FullscreenControl {
  on: boolean;
  // The state at this moment, ahead of the next render (a key may arrive before it).
  isOn(): boolean;
  available: boolean;
  toggle(): void;
  exit(): void;
}

export function usePresentFullscreen(root: RefObject<HTMLElement | null>): FullscreenControl {
  const shell = inDesktop();
  const windowOn = useWindowFullscreen();
  const [pageOn, setPageOn] = useState(false);
  const entered = useRef(false);

  useEffect(() => {
    if (shell) return;
    const sync = () => {
      const on = document.fullscreenElement !== null && document.fullscreenElement === root.current;
      setPageOn(on);
      if (!on) entered.current = false;
    };
    sync();
    document.addEventListener("fullscreenchange", sync);
    return () => document.removeEventListener("fullscreenchange", sync);
  }, [shell, root]);

  const on = shell ? windowOn : pageOn;
  const available = shell || (typeof document !== "undefined" && document.fullscreenEnabled === true);
  const onRef = useRef(on);
  onRef.current = on;

  const set = useCallback(
    (want: boolean) => {
      if (shell) {
        entered.current = want;
        setWindowFullscreen(want).catch((err) => console.error("Could not change fullscreen", err));
        return;
      }
      if (want) {
        const el = root.current;
        if (!el?.requestFullscreen) return;
        el.requestFullscreen().then(
          () => (entered.current = true),
          (err) => console.error("Could not enter fullscreen", err),
        );
      } else if (document.fullscreenElement) {
        document.exitFullscreen().catch(() => undefined);
      }
    },
    [shell, root],
  );

  // A fullscreen the player entered ends with it.
  useEffect(
    () => () => {
      if (!entered.current) return;
      entered.current = false;
      if (shell) setWindowFullscreen(false).catch(() => undefined);
      else if (document.fullscreenElement) document.exitFullscreen().catch(() => undefined);
    },
    [shell],
  );

  const isOn = () =>
    shell ? onRef.current : document.fullscreenElement !== null && document.fullscreenElement === root.current;
  return {
    on,
    isOn,
    available,
    toggle: () => set(!isOn()),
    exit: () => set(false),
  };
}
