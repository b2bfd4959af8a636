// New render answers as the query cache takes them, before React carries them down to the frames.
// The cache tells its own listeners at once, in the task that read the answer; the components
// reading the render hear of it only after a zero timer, and then only once the page's other
// reads that came in with it (the document, the page state, each re-rendering the editor) have
// rendered. A frame that patches its document from here shows an edit that much sooner.
import { hashKey, type QueryClient } from "@tanstack/react-query";
import { keys } from "../daemon/cache";
import type { Rendered } from "../daemon/types";

export type Arrival = (render: Rendered) => void;

export interface RenderArrivals {
  // Calls `take` with every new answer for the render of one node; returns the unsubscribe.
  watch(docId: string, nodeId: string, take: Arrival): () => void;
}

const made = new WeakMap<QueryClient, RenderArrivals>();

// One cache listener per query client, handing each answer to the frames watching its key.
export function renderArrivals(qc: QueryClient): RenderArrivals {
  const known = made.get(qc);
  if (known) return known;
  const byHash = new Map<string, Set<Arrival>>();
  let unsubscribe: (() => void) | null = null;
  const listen = () =>
    qc.getQueryCache().subscribe((e) => {
      if (e.type !== "updated" || e.action.type !== "success") return;
      const takers = byHash.get(e.query.queryHash);
      if (!takers) return;
      const data = e.action.data as Rendered | undefined;
      if (!data || typeof data.html !== "string") return;
      for (const take of Array.from(takers)) take(data);
    });
  const arrivals: RenderArrivals = {
    watch(docId, nodeId, take) {
      const hash = hashKey(keys.render(docId, nodeId));
      let takers = byHash.get(hash);
      if (!takers) byHash.set(hash, (takers = new Set()));
      takers.add(take);
      unsubscribe ??= listen();
      return () => {
        takers.delete(take);
        if (takers.size === 0 && byHash.get(hash) === takers) byHash.delete(hash);
        if (byHash.size === 0 && unsubscribe) {
          unsubscribe();
          unsubscribe = null;
        }
      };
    },
  };
  made.set(qc, arrivals);
  return arrivals;
}
