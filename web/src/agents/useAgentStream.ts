// Follows the active session's events and reopens the stream when some were missed: the daemon
// drops live events for a slow reader, and the replay of a new connection fills the gap.
import { useEffect, useState } from "react";
import type { QueryClient } from "@tanstack/react-query";
import { followAgentEvents } from "../events/agentEvents";
import type { AgentEvent } from "../daemon/types";
import { useAgentEvents } from "../stores/agentEvents";

// The first seq after which one is missing, or null when the run of seqs is whole.
export function firstGap(events: AgentEvent[]): number | null {
  for (let i = 1; i < events.length; i++) if (events[i].seq > events[i - 1].seq + 1) return events[i - 1].seq;
  return null;
}

export function useAgentStream(sessionId: string | null, docId: string, qc: QueryClient): () => void {
  const [epoch, setEpoch] = useState(0);
  useEffect(() => {
    if (!sessionId) return;
    const stop = followAgentEvents(sessionId, docId, { queryClient: qc });
    // Each gap is worth one reopen: a gap the daemon can no longer fill stays as it is.
    let tried = new Set<number>();
    let seen = useAgentEvents.getState().events[sessionId];
    const unsubscribe = useAgentEvents.subscribe((s) => {
      const events = s.events[sessionId];
      if (events === seen || !events) return;
      seen = events;
      const gap = firstGap(events);
      if (gap !== null && !tried.has(gap)) {
        tried = new Set(tried).add(gap);
        retried.set(sessionId, tried);
        setEpoch((n) => n + 1);
      }
    });
    const before = retried.get(sessionId);
    if (before) tried = before;
    return () => {
      unsubscribe();
      stop();
    };
  }, [sessionId, docId, qc, epoch]);
  return () => setEpoch((n) => n + 1);
}

const retried = new Map<string, Set<number>>();
