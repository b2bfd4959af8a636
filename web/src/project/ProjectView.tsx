import { useEffect } from "react";
import { Link } from "react-router";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { getDocument } from "../daemon/api";
import { keys } from "../daemon/cache";
import { followDocumentEvents } from "../events/documentEvents";
import { useConnection } from "../stores/connection";
import { useWorkspace } from "../stores/workspace";
import { useCanvasView } from "../stores/canvasView";
import { useCommentsUi } from "../stores/commentsUi";

// The editor shell comes later; for now the project screen opens the document, follows its
// event stream and shows where the canvas will be.
export function ProjectView({ docId }: { docId: string }) {
  const qc = useQueryClient();
  const content = useQuery({ queryKey: keys.content(docId), queryFn: ({ signal }) => getDocument(docId, signal) });
  const connected = useConnection((s) => s.connected);
  const openTab = useWorkspace((s) => s.openTab);

  useEffect(() => {
    useCanvasView.getState().reset();
    useCommentsUi.getState().reset();
    return followDocumentEvents(docId, { queryClient: qc });
  }, [docId, qc]);

  const info = content.data?.info;
  useEffect(() => {
    if (info) openTab({ id: info.id, name: info.name, path: info.path });
  }, [info, openTab]);

  return (
    <div className="screen-message" data-testid="project-view">
      {content.isError ? (
        <>
          <h1>Could not open the project</h1>
          <p className="muted">{content.error.message}</p>
        </>
      ) : (
        <h1>{info?.name ?? "Opening…"}</h1>
      )}
      <p className="muted">{connected ? "Connected" : "Reconnecting…"}</p>
      <Link className="btn" to="/">
        Return to workspace
      </Link>
    </div>
  );
}
