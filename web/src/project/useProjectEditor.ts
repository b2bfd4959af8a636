// The editor of the open document, following the page shown and the agents' pause.
import { useState } from "react";
import type { QueryClient } from "@tanstack/react-query";
import type { DocNode } from "../document/expand";
import { Editor } from "../editor/Editor";
import { useCopies } from "../editor/copies";
import { useAgentPause } from "../editor/editing";

export function useProjectEditor(docId: string, queryClient: QueryClient, statePage: string | undefined, pageTree: DocNode[] | null): Editor {
  // One editor per open document (the view is mounted again for another document); the page's
  // copies are every editor's.
  const copies = useCopies();
  const [editor] = useState(() => new Editor({ docId, queryClient, copies }));
  editor.editing.pageId = statePage;
  editor.tree.set(pageTree);
  useAgentPause(editor.editing);
  return editor;
}
