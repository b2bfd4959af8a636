// A project that did not load: the failure held while its reads are tried again, and the re-open of
// a document the daemon no longer has open, from its tab's path or the recent files.
import { useEffect, useRef, useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { listDocuments, openDocument } from "../daemon/api";
import { keys } from "../daemon/cache";
import { isApiError } from "../daemon/request";
import { useWorkspace } from "../stores/workspace";

// How a read of the document stands: enough of a react-query answer.
export interface DocumentRead {
  data: unknown;
  error: Error | null;
  isFetching: boolean;
  isSuccess: boolean;
  isError: boolean;
}

// What the failure screen says.
export interface LoadFailure {
  notFound: boolean;
  message: string;
}

const is404 = (e: unknown) => isApiError(e) && e.status === 404;

// The failure to show in place of the project, or null while the project is (or may yet be) shown.
export function useLoadFailure(docId: string, content: DocumentRead, state: DocumentRead): LoadFailure | null {
  const qc = useQueryClient();
  const tabs = useWorkspace((s) => s.tabs);

  // A project that never loaded is read again on every try of its event stream, and a read with
  // nothing held clears its error while it runs: the failure stays shown until a read succeeds,
  // rather than blinking out with each try.
  const settledFailure = content.error ?? state.error;
  const heldFailure = useRef<Error | null>(null);
  if (settledFailure) heldFailure.current = settledFailure;
  else if (!content.isFetching && !state.isFetching) heldFailure.current = null;
  const failure = settledFailure ?? heldFailure.current;

  // Re-opening a document the daemon no longer has open, from its tab's path or the recent files.
  const missing = is404(failure);
  const tabPath = tabs.find((t) => t.id === docId)?.path;
  const list = useQuery({ queryKey: keys.documentList, queryFn: ({ signal }) => listDocuments(signal), enabled: missing && !tabPath });
  const knownPath = tabPath || list.data?.files?.find((f) => f.id === docId)?.path || "";
  const reopenTried = useRef(false);
  const [reopenError, setReopenError] = useState<string | null>(null);
  const [reopened, setReopened] = useState(false);
  useEffect(() => {
    if (!missing || !knownPath || reopenTried.current) return;
    reopenTried.current = true;
    openDocument(knownPath)
      .then(() => {
        void qc.invalidateQueries({ queryKey: keys.document(docId) });
        void qc.invalidateQueries({ queryKey: keys.sessions(docId) });
        setReopened(true);
      })
      .catch((err: Error) => setReopenError(err.message));
  }, [missing, knownPath, qc, docId]);
  useEffect(() => {
    if (content.isSuccess && state.isSuccess && !content.isError && !state.isError) {
      reopenTried.current = false;
      setReopened(false);
    }
  }, [content.isSuccess, state.isSuccess, content.isError, state.isError]);
  // Still missing once the reads after a re-open have settled: the second failure is shown.
  const missingAgain = missing && reopened && !content.isFetching && !state.isFetching;

  // A read that fails while the project is already shown (the daemon ended, a refresh failed) keeps
  // the editor and what it holds on screen; the failure screen is for a project that never loaded.
  const loaded = content.data !== undefined && state.data !== undefined;
  if (!failure) return null;
  if (!((!missing && !loaded) || (missing && !knownPath && (tabPath !== undefined || !list.isPending)) || reopenError || missingAgain)) return null;
  const notFound = missing && !reopenError && !knownPath;
  return { notFound, message: reopenError ?? failure.message };
}
