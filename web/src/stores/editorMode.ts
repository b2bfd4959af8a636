import { create } from "zustand";

export type EditorMode = "Design" | "Prototype" | "Inspect";

export interface EditorModeState {
  mode: EditorMode;
  setMode(mode: EditorMode): void;
}

export const useEditorMode = create<EditorModeState>()((set) => ({
  mode: "Design",
  setMode: (mode) => set({ mode }),
}));
