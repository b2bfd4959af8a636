// A fresh editor for tests, over a query client and a memory of copies of its own; optionally
// paused, and with a fake edit function in place of the daemon's.
import { QueryClient } from "@tanstack/react-query";
import type { EditOp, EditResult } from "../daemon/types";
import { Editor } from "./Editor";
import type { Pause } from "./pause";

export interface TestEditorOptions {
  pause?: Pause | null;
  edit?: (ops: EditOp[]) => Promise<EditResult | undefined>;
}

export function testEditor(docId = "0123456789ab", opts: TestEditorOptions = {}): Editor {
  const editor = new Editor({ docId, queryClient: new QueryClient({ defaultOptions: { queries: { retry: false } } }), copies: { held: null } });
  if (opts.pause) editor.editing.setAgents(opts.pause, []);
  if (opts.edit) Object.assign(editor.editing, { editDocument: opts.edit });
  return editor;
}
