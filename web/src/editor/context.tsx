// The editor of the open document for every panel under it, and the hooks that follow its parts.
// Each hook re-renders only when what it returns changes.
import { createContext, useContext, type ReactNode } from "react";
import { useStore } from "zustand";
import type { Editor } from "./Editor";
import type { EditingState } from "./editing";
import type { Pause } from "./pause";

const EditorContext = createContext<Editor | null>(null);

export function EditorProvider({ editor, children }: { editor: Editor; children: ReactNode }) {
  return <EditorContext.Provider value={editor}>{children}</EditorContext.Provider>;
}

export function useEditor(): Editor {
  const editor = useContext(EditorContext);
  if (!editor) throw new Error("useEditor outside an EditorProvider");
  return editor;
}

// The selected ids, in the order they were chosen (the same array until the selection changes).
export function useSelectedIds(): string[] {
  return useStore(useEditor().selection.store, (s) => s.ids);
}

// The primary selected id, or null.
export function usePrimary(): string | null {
  return useStore(useEditor().selection.store, (s) => s.primary);
}

export function useEditing<T>(pick: (s: EditingState) => T): T {
  return useStore(useEditor().editing.store, pick);
}

// The pause while agents design, or null while editing is allowed.
export function usePause(): Pause | null {
  return useStore(useEditor().editing.store, (s) => s.pause);
}

// Changes whenever the canvas' boxes do.
export function useGeometryVersion(): number {
  return useStore(useEditor().geometry.version, (s) => s.version);
}
