// The open document as the daemon reads it: its content, the page shown and that page's state.
import { useMemo } from "react";
import { useQuery } from "@tanstack/react-query";
import { getDocument, getState } from "../daemon/api";
import { keys } from "../daemon/cache";
import { choosePage, hasPages, pagesOf } from "../document/pages";

export function useProjectDocument(docId: string, wantedPage: string | null) {
  const content = useQuery({ queryKey: keys.content(docId), queryFn: ({ signal }) => getDocument(docId, signal) });
  const root = content.data?.root;
  const pages = useMemo(() => (root ? pagesOf(root) : []), [root]);
  const paged = root ? hasPages(root) : false;
  const page = pages.length > 0 ? choosePage(pages, wantedPage) : null;
  // The page whose state is read and edited (undefined in a document without pages).
  const statePage = paged ? page?.id : undefined;
  const state = useQuery({
    queryKey: keys.state(docId, statePage),
    queryFn: ({ signal }) => getState(docId, statePage, signal),
    enabled: content.isSuccess,
    placeholderData: (prev) => prev,
  });
  // The page's top-level layers as the state read renders them.
  const nodes = useMemo(() => state.data?.children ?? [], [state.data]);
  // The page's top-level layers as the document holds them.
  const pageTree = page?.children ?? null;
  return { content, state, info: content.data?.info, root, pages, paged, page, statePage, nodes, pageTree };
}
