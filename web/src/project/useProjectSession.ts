// While a document's view is open: the canvas, comments and sidebar start afresh, the document's
// event stream is followed and its workspace tab is open.
import { useEffect } from "react";
import type { QueryClient } from "@tanstack/react-query";
import type { DocInfo } from "../daemon/types";
import { followDocumentEvents } from "../events/documentEvents";
import { useCanvasView } from "../stores/canvasView";
import { useCommentsUi } from "../stores/commentsUi";
import { useWorkspace } from "../stores/workspace";
import { useSidebar } from "../stores/sidebar";
import { usePointerPosition } from "./Footer";

export function useProjectSession(docId: string, queryClient: QueryClient, info: DocInfo | undefined): void {
  useEffect(() => {
    useCanvasView.getState().reset();
    useCommentsUi.getState().reset();
    useSidebar.getState().reset();
    usePointerPosition.getState().set(null);
    return followDocumentEvents(docId, { queryClient });
  }, [docId, queryClient]);

  const openTab = useWorkspace((s) => s.openTab);
  useEffect(() => {
    if (info) openTab({ id: info.id, name: info.name, path: info.path });
  }, [info, openTab]);
}
