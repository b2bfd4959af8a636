// The canvas's controller of moves: one per mounted canvas, fed with the current page each render.
import { useEffect, useRef, useSyncExternalStore } from "react";
import { useEditor } from "../../editor/context";
import { Manipulator, type ManipulateEnv, type PreviewState } from "./controller";

// What the controller takes from the canvas; the document, editing and the pause come from the editor.
export type ManipulateCanvas = Omit<ManipulateEnv, "docId" | "edit" | "paused">;

export function useManipulator(canvas: ManipulateCanvas): { ctl: Manipulator; preview: PreviewState | null } {
  const editor = useEditor();
  const env: ManipulateEnv = { ...canvas, docId: editor.docId, edit: editor.edit, paused: editor.pauseText !== null };
  const ref = useRef<Manipulator | null>(null);
  if (ref.current === null) ref.current = new Manipulator(env);
  const ctl = ref.current;
  ctl.setEnv(env);
  const preview = useSyncExternalStore(ctl.subscribe, ctl.getPreview, ctl.getPreview);
  // A held preview ends once its frame's new render is in (frames patch before this runs).
  useEffect(() => ctl.checkRenders());
  // A pending nudge is kept when the view goes or another document opens.
  useEffect(() => () => ctl.dispose(), [ctl, env.docId]);
  return { ctl, preview };
}
