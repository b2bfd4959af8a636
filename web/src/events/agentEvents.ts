// The active agent session's event stream, applied to the store at most once per frame.
import type { QueryClient } from "@tanstack/react-query";
import { daemonUrl, whenConnectionCloses } from "../daemon/connection";
import { sessionEventsPath } from "../daemon/agents";
import { keys } from "../daemon/cache";
import type { AgentEvent } from "../daemon/types";
import { useAgentEvents } from "../stores/agentEvents";
import { browserDeps, type EventDeps } from "./deps";

export const agentBatchMaxWait = 250;

export function followAgentEvents(
  sessionId: string,
  docId: string,
  opts: { queryClient: QueryClient; deps?: EventDeps },
): () => void {
  const deps = opts.deps ?? browserDeps();
  let pending: AgentEvent[] = [];
  let frame: unknown = null;
  let timer: unknown = null;
  let closed = false;

  function flush(): void {
    if (frame !== null) deps.cancelFrame(frame);
    if (timer !== null) deps.clearTimeout(timer);
    frame = timer = null;
    if (closed || pending.length === 0) return;
    const batch = pending;
    pending = [];
    useAgentEvents.getState().addMany(sessionId, batch);
  }

  const stream = deps.openStream(daemonUrl(sessionEventsPath(sessionId)));
  stream.onmessage = (msg) => {
    if (closed) return;
    let ev: AgentEvent;
    try {
      ev = JSON.parse(String(msg.data)) as AgentEvent;
    } catch {
      return;
    }
    pending.push(ev);
    if (ev.type === "started" || ev.type === "ended") {
      void opts.queryClient.invalidateQueries({ queryKey: keys.sessions(docId) });
    }
    if (frame === null) frame = deps.requestFrame(flush);
    if (timer === null) timer = deps.setTimeout(flush, agentBatchMaxWait);
  };

  // A daemon that has ended is not called again, not even by the stream's own reconnects.
  const unwatchClose = whenConnectionCloses(() => stream.close());

  return () => {
    closed = true;
    unwatchClose();
    if (frame !== null) deps.cancelFrame(frame);
    if (timer !== null) deps.clearTimeout(timer);
    stream.close();
  };
}
