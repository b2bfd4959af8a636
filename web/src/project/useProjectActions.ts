// The editor's actions (menus, keys and the desktop menu run them by name): save, undo and redo,
// zoom, the side panels, export and Present.
import { useAction } from "../actions/registry";
import { indexTree } from "../editor/tree";
import { zoomAbout } from "../geometry/viewport";
import type { DocNode } from "../document/expand";
import type { Editor } from "../editor/Editor";
import { useCanvasView } from "../stores/canvasView";
import { exportProject } from "../export/files";

function zoomCentre(factor: number): void {
  const st = useCanvasView.getState();
  const size = st.viewSize ?? { width: 0, height: 0 };
  st.setViewport(zoomAbout(st.viewport, { x: size.width / 2, y: size.height / 2 }, factor));
}

export interface ProjectActions {
  docId: string;
  editor: Pick<Editor, "editing" | "selection">;
  // The page's top-level layers as the document holds them.
  pageTree: DocNode[] | null;
  toggleLeft(): void;
  toggleRight(): void;
  setPresent(frame: string | null): void;
}

export function useProjectActions({ docId, editor, pageTree, toggleLeft, toggleRight, setPresent }: ProjectActions): void {
  const editing = editor.editing;
  useAction("save", () => editing.save());
  useAction("undo", () => editing.undo());
  useAction("redo", () => editing.redo());
  useAction("zoom_in", () => zoomCentre(1.25));
  useAction("zoom_out", () => zoomCentre(0.8));
  useAction("zoom_reset", () => {
    const st = useCanvasView.getState();
    st.setViewport({ ...st.viewport, zoom: 1 });
  });
  useAction("zoom_fit", () => useCanvasView.getState().markFitted(false));
  useAction("toggle_left", toggleLeft);
  useAction("toggle_right", toggleRight);
  useAction("export", () => void exportProject(docId));
  // From the top-level frame holding the selection, else where the player starts by itself.
  useAction("present", () => {
    const first = editor.selection.ids[0]?.split("/")[0];
    const parents = indexTree(pageTree ?? []).parent;
    let top = first && parents.has(first) ? first : null;
    while (top && parents.get(top)) top = parents.get(top)!;
    setPresent(top ?? "");
  });
}
