// Key names as this system shows them.
import { isMac } from "../util/environment";

// "Mod", "Shift" and "Alt" become ⌘ ⇧ ⌥ on macOS and Ctrl, Shift, Alt elsewhere.
export function keyLabel(keys: string, mac: boolean = isMac()): string {
  return keys.replace(/\b(Mod|Shift|Alt)\b/g, (w) =>
    mac ? ({ Mod: "⌘", Shift: "⇧", Alt: "⌥" } as Record<string, string>)[w] : w === "Mod" ? "Ctrl" : w,
  );
}
