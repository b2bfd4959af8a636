// The player's keys, and none of the editor's while it plays: its commands are taken at the
// window before anything else; other keys inside the player reach its own controls and stop there;
// keys, copy, cut and paste outside it stop before the editor's listeners.
import { useEffect, type RefObject } from "react";
import { keyBelongsElsewhere, keyCommand, type KeyCommand } from "./input";

export function usePlayerKeys(rootRef: RefObject<HTMLDivElement | null>, deck: () => boolean, command: (c: KeyCommand) => void): void {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const root = rootRef.current;
      const mine = !!root && e.target instanceof Node && root.contains(e.target);
      if (mine && keyBelongsElsewhere(e.target)) return;
      const c = keyCommand(e, deck(), e.target instanceof HTMLButtonElement);
      if (c) {
        e.preventDefault();
        e.stopPropagation();
        command(c);
        return;
      }
      if (!mine) e.stopPropagation();
    };
    // Keys inside the player reach its own controls, then stop before the editor's listeners.
    const fence = (e: Event) => {
      const root = rootRef.current;
      if (root && e.target instanceof Node && root.contains(e.target)) e.stopPropagation();
    };
    const quiet = (e: Event) => e.stopPropagation();
    window.addEventListener("keydown", onKey, true);
    document.addEventListener("keydown", fence);
    document.addEventListener("keyup", fence);
    for (const t of ["copy", "cut", "paste"]) window.addEventListener(t, quiet, true);
    return () => {
      window.removeEventListener("keydown", onKey, true);
      document.removeEventListener("keydown", fence);
      document.removeEventListener("keyup", fence);
      for (const t of ["copy", "cut", "paste"]) window.removeEventListener(t, quiet, true);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the key listeners are added once; the commands read the player through live
  }, []);
}
