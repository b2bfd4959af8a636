// The right panel in comment mode: the threads by status (and page), newest activity first.
import { useState } from "react";
import { useCommentsUi } from "../stores/commentsUi";
import { Avatar } from "./Avatar";
import { useCommentData, useNow } from "./data";
import {
  findNode,

  layerName,
  panelThreads,
  relativeTime,
  replyCount,
  repliesText,
  type PageTree,
  type StatusFilter,
  type Thread,
} from "./model";
import { useAgentColor } from "./useComments";
import "./comments.css";

export function CommentsPanel({ docId, pages, currentPage, onOpenPage }: {
  docId: string;
  pages: PageTree[];
  currentPage: string | null;
  onOpenPage(id: string): void;
}) {
  const { threads, error, loading, nodes, pageOf } = useCommentData(docId, pages);
  const agentColor = useAgentColor(docId);
  const openId = useCommentsUi((s) => s.openId);
  const now = useNow();
  const [status, setStatus] = useState<StatusFilter>("open");
  const [allPages, setAllPages] = useState(false);
  const several = pages.length > 1;
  const everyPage = !several || allPages;
  const rows = panelThreads(threads, status, everyPage ? null : currentPage, pageOf);

  const choose = (t: Thread) => {
    const page = pageOf(t);
    if (page !== null && page !== currentPage) onOpenPage(page);
    const ui = useCommentsUi.getState();
    ui.open(null);
    ui.setFocus(t.id);
  };

  const filter = (label: string, on: boolean, pick: () => void) => (
    <button className={on ? "btn on comment-filter" : "btn ghost comment-filter"} aria-pressed={on} onClick={pick}>{label}</button>
  );

  return (
    <section className="comments-panel" aria-label="Comments" data-testid="comments-panel">
      <h2 className="panel-heading comments-heading">Comments</h2>
      <div className="comment-filters">
        <div role="group" aria-label="Thread status">
          {filter("Open", status === "open", () => setStatus("open"))}
          {filter("Resolved", status === "resolved", () => setStatus("resolved"))}
        </div>
        {several ? (
          <div role="group" aria-label="Pages">
            {filter("This page", !allPages, () => setAllPages(false))}
            {filter("All pages", allPages, () => setAllPages(true))}
          </div>
        ) : null}
      </div>
      {error ? (
        <p className="comment-error" role="alert">{error.message}</p>
      ) : !loading && rows.length === 0 ? (
        <p className="comments-empty muted">
          {status === "resolved" ? "No resolved comments." : "No open comments. Click anywhere on the canvas to leave one."}
        </p>
      ) : (
        <ul className="comment-rows" aria-label="Comment threads">
          {rows.map((t) => {
            const first = t.comments[0];
            const last = t.comments[t.comments.length - 1];
            const n = replyCount(t);
            const found = t.anchor.node ? findNode(nodes, t.anchor.node) : undefined;
            const page = everyPage && several ? pages.find((p) => p.id === pageOf(t))?.name : undefined;
            return (
              <li key={t.id}>
                <button className={t.id === openId ? "comment-row current" : "comment-row"} data-testid="comment-row"
                  data-thread-id={t.id} aria-current={t.id === openId ? "true" : undefined} onClick={() => choose(t)}>
                  <span className="comment-row-head">
                    <Avatar author={first?.author} agentColor={agentColor} />
                    <span className="comment-author">{first?.author.name || "someone"}</span>
                    <span className="comment-time muted">{relativeTime(Date.parse(last?.createdAt ?? ""), now)}</span>
                  </span>
                  <span className="comment-row-body">{first?.body ?? ""}</span>
                  <span className="comment-row-foot muted">
                    {n > 0 ? <span>{repliesText(n)}</span> : null}
                    {page !== undefined ? <span className="comment-row-page">{page}</span> : null}
                    {t.anchor.node ? (
                      found ? <span>{layerName(found.node)}</span> : <span className="comment-deleted">Layer deleted</span>
                    ) : null}
                  </span>
                </button>
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}

