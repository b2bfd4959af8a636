// What the pins and the panel both read: the threads, every node of the document and the page of
// each thread.
import { useCallback, useEffect, useMemo, useState } from "react";
import { findNode, indexNodes, threadPage, type PageTree, type Thread } from "./model";
import { useThreads } from "./useComments";

export function useCommentData(docId: string, pages: PageTree[]) {
  const { threads, error, loading } = useThreads(docId);
  const nodes = useMemo(() => indexNodes(pages), [pages]);
  const pageOf = useCallback((t: Thread) => threadPage(t.anchor, pages, nodes), [pages, nodes]);
  const exists = useCallback((id: string) => findNode(nodes, id) !== undefined, [nodes]);
  return { threads, error, loading, nodes, pageOf, exists };
}

// The current time, renewed every 30 seconds for relative times.
export function useNow(every = 30_000): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const t = setInterval(() => setNow(Date.now()), every);
    return () => clearInterval(t);
  }, [every]);
  return now;
}
