// The edit function every tool uses, the pause while agents work, and undo, redo and save.
import { useMemo, useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { toast } from "sonner";
import { edit, redo, save, undo } from "../daemon/api";
import { listBackends, listSessions, stopRun } from "../daemon/agents";
import { fresh, keys } from "../daemon/cache";
import type { AgentStatus, EditOp, EditResult, SessionInfo } from "../daemon/types";
import { ownEdit } from "../events/ownEdits";

export interface Pause {
  name: string;
  designing: string;
  text: string;
  note: string;
  backend: string;
  sessions: string[];
}

const backendOf = (s: SessionInfo): string => (typeof s.backend === "string" ? s.backend : "");

// No pause while no session of the document is running.
export function pauseOf(sessions: SessionInfo[], backends: AgentStatus[]): Pause | null {
  const running = sessions.filter((s) => s.running === true);
  if (running.length === 0) return null;
  const several = running.length > 1;
  const backend = backendOf(running[0]);
  const name = several ? `${running.length} agents` : (backends.find((b) => b.id === backend)?.name ?? (backend || "Agent"));
  const designing = `${name} ${several ? "are" : "is"} designing`;
  return {
    name,
    designing,
    text: `${designing}. Wait for ${several ? "them" : "it"} to finish, or stop ${several ? "them" : "it"} to edit.`,
    note: `Paused while ${name} ${several ? "design" : "designs"}`,
    backend,
    sessions: running.map((s) => s.id),
  };
}

export const stripInvalidEdit = (message: string): string => message.replace(/^invalid edit: /, "");

export interface Editor {
  pause: Pause | null;
  backends: AgentStatus[];
  saving: boolean;
  // When the last save failed (Date.now()), or null after a save succeeded.
  saveFailedAt: number | null;
  editDocument(ops: EditOp[]): Promise<EditResult | undefined>;
  undo(): void;
  redo(): void;
  save(): Promise<void>;
  stopAgents(): Promise<void>;
}

export function useEditor(docId: string, page: string | undefined): Editor {
  const qc = useQueryClient();
  const sessions = useQuery({ queryKey: keys.sessions(docId), queryFn: () => listSessions(docId), staleTime: fresh.sessions });
  const backends = useQuery({ queryKey: keys.backends, queryFn: () => listBackends(), staleTime: fresh.backends });
  const backendList = useMemo(() => backends.data?.backends ?? [], [backends.data]);
  const pause = useMemo(() => pauseOf(sessions.data?.sessions ?? [], backendList), [sessions.data, backendList]);
  const [saving, setSaving] = useState(false);
  const [saveFailedAt, setSaveFailedAt] = useState<number | null>(null);

  return {
    pause,
    backends: backendList,
    saving,
    saveFailedAt,
    async editDocument(ops) {
      if (pause) {
        toast(pause.text);
        return undefined;
      }
      try {
        const result = await ownEdit(docId, () => edit(docId, ops, page));
        for (const w of result.warnings ?? []) toast.warning(w);
        return result;
      } catch (err) {
        toast.error(stripInvalidEdit((err as Error).message));
        return undefined;
      }
    },
    undo() {
      if (pause) return void toast(pause.text);
      ownEdit(docId, () => undo(docId)).catch((err: Error) => toast.error(err.message));
    },
    redo() {
      if (pause) return void toast(pause.text);
      ownEdit(docId, () => redo(docId)).catch((err: Error) => toast.error(err.message));
    },
    save() {
      setSaving(true);
      return save(docId)
        .then(() => {
          setSaveFailedAt(null);
          toast.success("Saved");
        })
        .catch((err: Error) => {
          setSaveFailedAt(Date.now());
          toast.error(`Could not save: ${err.message}`);
        })
        .finally(() => {
          setSaving(false);
          void qc.invalidateQueries({ queryKey: keys.content(docId) });
          void qc.invalidateQueries({ queryKey: keys.documentList });
        });
    },
    async stopAgents() {
      if (!pause) return;
      try {
        await Promise.all(pause.sessions.map((s) => stopRun(s)));
      } catch (err) {
        toast.error((err as Error).message);
      }
    },
  };
}
