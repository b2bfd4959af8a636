// Keys held over the canvas that change what a gesture does: Alt shows distances to the hovered
// layer, Meta makes a drag free, Space keeps a moving layer in its parent. The gestures that
// read them (moving, resizing, measuring) follow the flags here.
import { create } from "zustand";

export interface Modifiers {
  measure: boolean; // Alt
  free: boolean; // Meta
  keep: boolean; // Space
}

export interface ModifierState extends Modifiers {
  set(m: Partial<Modifiers>): void;
  clear(): void;
}

const none: Modifiers = { measure: false, free: false, keep: false };

export const useModifiers = create<ModifierState>()((set, get) => ({
  ...none,
  set: (m) => {
    const cur = get();
    if (Object.entries(m).some(([k, v]) => cur[k as keyof Modifiers] !== v)) set(m);
  },
  clear: () => set({ ...none }),
}));

// The flags after a key or pointer event: Alt and Meta follow the event's own modifier state
// (a release of the key itself reports it still down on some systems, so its key name counts).
export function modifiersAfter(e: { type: string; key?: string; altKey: boolean; metaKey: boolean }): Pick<Modifiers, "measure" | "free"> {
  const up = e.type === "keyup";
  return {
    measure: up && e.key === "Alt" ? false : e.altKey,
    free: up && e.key === "Meta" ? false : e.metaKey,
  };
}
