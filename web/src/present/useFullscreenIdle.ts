// Fullscreen idling: the bar, the side buttons and the pointer hide after a still while; a move
// of the pointer over the player shows them again.
import { useEffect, useState, type RefObject } from "react";

const idleMs = 2000;

export function useFullscreenIdle(on: boolean, rootRef: RefObject<HTMLDivElement | null>): boolean {
  const [idle, setIdle] = useState(false);
  useEffect(() => {
    if (!on) {
      setIdle(false);
      return;
    }
    let timer = setTimeout(() => setIdle(true), idleMs);
    const wake = () => {
      setIdle(false);
      clearTimeout(timer);
      timer = setTimeout(() => setIdle(true), idleMs);
    };
    const root = rootRef.current;
    root?.addEventListener("pointermove", wake);
    return () => {
      clearTimeout(timer);
      root?.removeEventListener("pointermove", wake);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- rootRef is the player's ref object, the same on every render
  }, [on]);
  return idle;
}
