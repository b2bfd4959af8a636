// The comment threads of a document and the calls that change them; every success re-reads the
// threads (the "comments" document event re-reads them too).
import { useCallback, useMemo } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { deleteComment, listComments, replyComment, resolveComment, startComment } from "../daemon/api";
import { keys } from "../daemon/cache";
import { useIdentifyAgent } from "../agents/useAgents";
import { parseThread, parseThreads, type Thread } from "./model";
import type { Anchor } from "../stores/commentsUi";

export function useThreads(docId: string) {
  const q = useQuery({
    queryKey: keys.comments(docId),
    queryFn: ({ signal }) => listComments(docId, signal),
  });
  const threads = useMemo(() => parseThreads(q.data), [q.data]);
  return { threads, error: q.error as Error | null, loading: q.isPending };
}

export interface CommentCalls {
  start(anchor: Anchor, body: string): Promise<Thread | null>;
  reply(thread: string, body: string): Promise<void>;
  resolve(thread: string, resolved: boolean): Promise<void>;
  remove(thread: string, comment: string): Promise<void>;
}

export function useCommentCalls(docId: string): CommentCalls {
  const qc = useQueryClient();
  // The answer's thread goes into the cache at once so that it can open before the re-read.
  const keep = useCallback(
    (answer: unknown): Thread | null => {
      const t = parseThread(answer);
      if (t) {
        qc.setQueryData(keys.comments(docId), (old: unknown) => {
          const list = old && typeof old === "object" && Array.isArray((old as { threads?: unknown }).threads)
            ? ((old as { threads: unknown[] }).threads)
            : [];
          const rest = list.filter((x) => !(x && typeof x === "object" && (x as { id?: unknown }).id === t.id));
          return { threads: [...rest, answer] };
        });
      }
      void qc.invalidateQueries({ queryKey: keys.comments(docId) });
      return t;
    },
    [qc, docId],
  );
  return useMemo(
    () => ({
      start: async (anchor, body) => keep(await startComment(docId, anchor, body)),
      reply: async (thread, body) => void keep(await replyComment(docId, thread, body)),
      resolve: async (thread, resolved) => void keep(await resolveComment(docId, thread, resolved)),
      remove: async (thread, comment) => {
        await deleteComment(docId, thread, comment);
        void qc.invalidateQueries({ queryKey: keys.comments(docId) });
      },
    }),
    [docId, keep, qc],
  );
}

// The colour of an agent author, by its session.
export function useAgentColor(docId: string): (actor: string) => string {
  const identify = useIdentifyAgent(docId);
  return useCallback((actor: string) => identify(actor).color, [identify]);
}
