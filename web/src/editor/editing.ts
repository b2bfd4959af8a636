// Editing the open document: the edit function every tool uses, refused with the pause text while
// agents design, and undo, redo and save.
import { useLayoutEffect, useMemo } from "react";
import { useQuery, type QueryClient } from "@tanstack/react-query";
import { createStore } from "zustand/vanilla";
import { edit, redo, save, undo } from "../daemon/api";
import { listBackends, listSessions, stopRun } from "../daemon/agents";
import { fresh, keys } from "../daemon/cache";
import type { AgentStatus, EditOp, EditResult } from "../daemon/types";
import { ownEdit } from "../events/ownEdits";
import { pauseOf, stripInvalidEdit, type Pause } from "./pause";
import type { Toasts } from "./toasts";

export interface EditingState {
  pause: Pause | null;
  backends: AgentStatus[];
  saving: boolean;
  // When the last save failed (Date.now()), or null after a save succeeded.
  saveFailedAt: number | null;
}

const noBackends: AgentStatus[] = [];

export class Editing {
  readonly store = createStore<EditingState>()(() => ({ pause: null, backends: noBackends, saving: false, saveFailedAt: null }));
  // The page edits go to (undefined in a document without pages).
  pageId: string | undefined = undefined;

  constructor(
    readonly docId: string,
    private readonly toasts: Toasts,
    private readonly queryClient: QueryClient,
  ) {}

  get pause(): Pause | null {
    return this.store.getState().pause;
  }

  // The text shown when an edit is refused while agents design; null while editing is allowed.
  get pauseText(): string | null {
    return this.store.getState().pause?.text ?? null;
  }

  setAgents(pause: Pause | null, backends: AgentStatus[]): void {
    const cur = this.store.getState();
    if (cur.pause !== pause || cur.backends !== backends) this.store.setState({ pause, backends });
  }

  // Bound, so that it can be handed on as a plain function.
  readonly editDocument = async (ops: EditOp[]): Promise<EditResult | undefined> => {
    const pause = this.pause;
    if (pause) {
      this.toasts.show(pause.text);
      return undefined;
    }
    try {
      const result = await ownEdit(this.docId, () => edit(this.docId, ops, this.pageId));
      for (const w of result.warnings ?? []) this.toasts.warning(w);
      return result;
    } catch (err) {
      this.toasts.error(stripInvalidEdit((err as Error).message));
      return undefined;
    }
  };

  undo(): void {
    const pause = this.pause;
    if (pause) return this.toasts.show(pause.text);
    ownEdit(this.docId, () => undo(this.docId)).catch((err: Error) => this.toasts.error(err.message));
  }

  redo(): void {
    const pause = this.pause;
    if (pause) return this.toasts.show(pause.text);
    ownEdit(this.docId, () => redo(this.docId)).catch((err: Error) => this.toasts.error(err.message));
  }

  save(): Promise<void> {
    this.store.setState({ saving: true });
    return save(this.docId)
      .then(() => {
        this.store.setState({ saveFailedAt: null });
        this.toasts.success("Saved");
      })
      .catch((err: Error) => {
        this.store.setState({ saveFailedAt: Date.now() });
        this.toasts.error(`Could not save: ${err.message}`);
      })
      .finally(() => {
        this.store.setState({ saving: false });
        void this.queryClient.invalidateQueries({ queryKey: keys.content(this.docId) });
        void this.queryClient.invalidateQueries({ queryKey: keys.documentList });
      });
  }

  async stopAgents(): Promise<void> {
    const pause = this.pause;
    if (!pause) return;
    try {
      await Promise.all(pause.sessions.map((s) => stopRun(s)));
    } catch (err) {
      this.toasts.error((err as Error).message);
    }
  }
}

// Follows the document's agent sessions and the backends, and hands the pause they make to the
// editing of the document. The pause is in place before any event after the render that found it.
export function useAgentPause(editing: Editing): void {
  const docId = editing.docId;
  const sessions = useQuery({ queryKey: keys.sessions(docId), queryFn: () => listSessions(docId), staleTime: fresh.sessions });
  const backends = useQuery({ queryKey: keys.backends, queryFn: () => listBackends(), staleTime: fresh.backends });
  const backendList = useMemo(() => backends.data?.backends ?? noBackends, [backends.data]);
  const pause = useMemo(() => pauseOf(sessions.data?.sessions ?? [], backendList), [sessions.data, backendList]);
  useLayoutEffect(() => editing.setAgents(pause, backendList), [editing, pause, backendList]);
}
