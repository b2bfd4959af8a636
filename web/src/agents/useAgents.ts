// The document's agent sessions and the backends, read once for every view that names agents.
import { useMemo } from "react";
import { useQuery } from "@tanstack/react-query";
import { listBackends, listSessions } from "../daemon/agents";
import { fresh, keys } from "../daemon/cache";
import { fallbackBackends, identifyAgent, toBackend, toSession, type AgentIdentity, type Backend, type Session } from "./model";

// While no agent is usable the list is asked for again now and then: an agent installed
// meanwhile, or one whose check ran out of time on a busy machine, shows up without a reload.
export const noAgentRecheck = 10_000;

export function useBackends(): { backends: Backend[]; loaded: boolean } {
  const q = useQuery({
    queryKey: keys.backends,
    queryFn: () => listBackends(),
    staleTime: fresh.backends,
    refetchInterval: (query) => {
      const list = query.state.data?.backends;
      return list && list.length > 0 && !list.some((b) => b.available === true) ? noAgentRecheck : false;
    },
  });
  const backends = useMemo(() => (q.data ? q.data.backends.map(toBackend) : fallbackBackends), [q.data]);
  return { backends, loaded: q.isSuccess };
}

export function useSessions(docId: string): { sessions: Session[]; loaded: boolean; fetching: boolean } {
  const q = useQuery({ queryKey: keys.sessions(docId), queryFn: () => listSessions(docId), staleTime: fresh.sessions });
  const sessions = useMemo(() => (q.data?.sessions ?? []).map(toSession), [q.data]);
  return { sessions, loaded: q.isSuccess, fetching: q.isFetching };
}

// Names and colours actors of one document, for the canvas, comments and pages.
export function useIdentifyAgent(docId: string): (actor: string) => AgentIdentity {
  const { sessions } = useSessions(docId);
  const { backends } = useBackends();
  return useMemo(() => (actor: string) => identifyAgent(actor, sessions, backends), [sessions, backends]);
}
