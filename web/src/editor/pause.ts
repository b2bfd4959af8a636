// The pause while agents design: what it is called, the text shown when an edit is refused and
// the note shown beside the entries it disables.
import type { AgentStatus, SessionInfo } from "../daemon/types";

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
