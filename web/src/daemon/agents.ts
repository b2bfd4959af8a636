import { daemonRequest } from "./request";
import { seg } from "./connection";
import type { AgentStatus, SessionInfo } from "./types";

// The daemon serves its agent routes; a client built against one that does not can turn this
// off to treat agents as absent (no backends, no sessions, every agent write failing plainly).
export const agentRoutesServed: boolean = true;

const absent = () => Promise.reject(new Error("agents are not available in this daemon"));

export function listBackends(): Promise<{ backends: AgentStatus[] }> {
  if (!agentRoutesServed) return Promise.resolve({ backends: [] });
  return daemonRequest("/api/agents");
}

export function listSessions(docId: string): Promise<{ sessions: SessionInfo[] }> {
  if (!agentRoutesServed) return Promise.resolve({ sessions: [] });
  return daemonRequest(`/api/documents/${seg(docId)}/agent/sessions`);
}

export function startSession(docId: string, request: Record<string, unknown>): Promise<{ id: string }> {
  if (!agentRoutesServed) return absent();
  return daemonRequest(`/api/documents/${seg(docId)}/agent/sessions`, { method: "POST", body: request });
}

export function stopRun(sid: string): Promise<void> {
  if (!agentRoutesServed) return absent();
  return daemonRequest(`/api/agent/sessions/${seg(sid)}/run`, { method: "DELETE" });
}

export function answerPermission(sid: string, requestId: string, decision: string): Promise<void> {
  if (!agentRoutesServed) return absent();
  return daemonRequest(`/api/agent/sessions/${seg(sid)}/permissions/${seg(requestId)}`, {
    method: "POST",
    body: { decision },
  });
}

export function answerQuestion(
  sid: string,
  questionId: string,
  answer: { answers: unknown } | { skipped: true },
): Promise<void> {
  if (!agentRoutesServed) return absent();
  return daemonRequest(`/api/agent/sessions/${seg(sid)}/questions/${seg(questionId)}`, {
    method: "POST",
    body: answer,
  });
}

export const sessionEventsPath = (sid: string) => `/api/agent/sessions/${seg(sid)}/events`;
export const agentImagePath = (sid: string, seq: number, n: number) =>
  `/api/agent/sessions/${seg(sid)}/images/${seq}/${n}`;
