// Entering a page: remember it, report it, swap the remembered viewports and drop foreign selection.
import { useEffect, useRef } from "react";
import { setView } from "../daemon/api";
import { indexTree } from "../editor/tree";
import type { Editor } from "../editor/Editor";
import { useCanvasView } from "../stores/canvasView";
import type { Viewport } from "../geometry/viewport";
import { usePresence } from "../stores/presence";
import { storage, storageKeys } from "../stores/storage";
import type { PageInfo } from "../document/pages";

export function useEnterPage(docId: string, page: PageInfo | null, paged: boolean, editor: Pick<Editor, "selection">): void {
  const pageId = page?.id;
  const prevPage = useRef<string | null>(null);
  const viewports = useRef(new Map<string, Viewport>());
  useEffect(() => {
    if (!pageId || !page) return;
    storage.setItem(storageKeys.page(docId), pageId);
    if (paged) setView(docId, pageId).catch(() => undefined);
    const st = useCanvasView.getState();
    const prev = prevPage.current;
    const ids = [...indexTree(page.children).node.keys()];
    if (prev !== null && prev !== pageId) {
      viewports.current.set(prev, st.viewport);
      const saved = viewports.current.get(pageId);
      if (saved) {
        st.setViewport(saved);
        st.markFitted(true);
      } else {
        st.markFitted(false);
      }
      const here = new Set(ids);
      const primary = editor.selection.primary;
      if (primary && !here.has(primary.split("/")[0])) editor.selection.select(null);
      st.hover(null);
    }
    prevPage.current = pageId;
    usePresence.getState().forget(docId, ids);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- runs on a page switch, not on each new tree of the same page
  }, [pageId, docId, paged]);
}
