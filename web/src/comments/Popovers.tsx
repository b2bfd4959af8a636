// The two popovers of comment mode: "New comment" for a draft and "Comment thread" for an open
// thread. Bodies and names are shown as text only.
import { useEffect, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { useCommentsUi } from "../stores/commentsUi";
import { Avatar } from "./Avatar";
import { useNow } from "./data";
import type { Point, Size } from "../geometry/viewport";
import { checkBody, placePopover, relativeTime, type Thread } from "./model";
import type { CommentCalls } from "./useComments";
import { Icon } from "../icons/Icon";

const message = (err: unknown) => (err instanceof Error ? err.message : String(err));

// The popover frame: placed beside the pin point, kept out of the canvas's own pointer and wheel
// handling.
function Shell({ label, at, area, children }: { label: string; at: Point; area: Size; children: ReactNode }) {
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    const stop = (e: Event) => e.stopPropagation();
    el.addEventListener("wheel", stop);
    return () => el.removeEventListener("wheel", stop);
  }, []);
  const place = placePopover(at, area);
  return (
    <div ref={ref} className="comment-popover" role="dialog" aria-label={label} data-comment-ui=""
      style={{ left: place.left, top: place.top, maxHeight: place.maxHeight }}
      onPointerDown={(e) => e.stopPropagation()} onDoubleClick={(e) => e.stopPropagation()}
      onContextMenu={(e) => e.stopPropagation()}>
      {children}
    </div>
  );
}

// Enter sends (Shift+Enter makes a new line; nothing while an input method is composing).
const sendOnEnter = (send: () => void) => (e: KeyboardEvent<HTMLTextAreaElement>) => {
  if (e.key === "Enter" && !e.shiftKey && !e.nativeEvent.isComposing) {
    e.preventDefault();
    send();
  }
};

function BodyField({ label, placeholder, value, onChange, onSend, busy }: {
  label: string;
  placeholder: string;
  value: string;
  onChange(v: string): void;
  onSend(): void;
  busy: boolean;
}) {
  const ref = useRef<HTMLTextAreaElement>(null);
  useEffect(() => {
    ref.current?.focus();
  }, []);
  const check = checkBody(value);
  const send = () => {
    if (check.sendable && !busy) onSend();
  };
  return (
    <div className="comment-compose">
      {check.counter !== null ? (
        <div className={check.over ? "comment-counter over" : "comment-counter"} data-testid="comment-counter">{check.counter}</div>
      ) : null}
      <textarea ref={ref} className="field comment-field" aria-label={label} placeholder={placeholder} rows={2} value={value}
        onChange={(e) => onChange(e.target.value)} onKeyDown={sendOnEnter(send)} />
      <button className="btn primary comment-send" disabled={!check.sendable || busy} onClick={send}>Send</button>
    </div>
  );
}

export function NewCommentPopover({ at, area, layer, calls }: {
  at: Point;
  area: Size;
  layer: string | null;
  calls: CommentCalls;
}) {
  const draft = useCommentsUi((s) => s.draft);
  const body = useCommentsUi((s) => s.draftBody);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  if (!draft) return null;
  const send = async () => {
    setBusy(true);
    setError(null);
    try {
      const t = await calls.start(draft.anchor, body.trim());
      const ui = useCommentsUi.getState();
      if (t) ui.open(t.id);
      else ui.setDraft(null);
    } catch (err) {
      setError(`Could not comment: ${message(err)}`);
    } finally {
      setBusy(false);
    }
  };
  return (
    <Shell label="New comment" at={at} area={area}>
      <div className="comment-popover-head">
        <span className="comment-where">{layer !== null ? `On ${layer}` : "On the canvas"}</span>
        <button className="btn ghost comment-icon" aria-label="Discard comment" title="Discard comment"
          onClick={() => useCommentsUi.getState().setDraft(null)}><Icon name="x" size={14} /></button>
      </div>
      <BodyField label="Comment" placeholder="Add a comment" value={body} busy={busy}
        onChange={(v) => useCommentsUi.getState().setDraftBody(v)} onSend={() => void send()} />
      {error ? <div className="comment-error" role="alert">{error}</div> : null}
    </Shell>
  );
}

export function ThreadPopover({ thread, at, area, layer, deleted, calls, agentColor }: {
  thread: Thread;
  at: Point;
  area: Size;
  layer: string | null;
  deleted: boolean;
  calls: CommentCalls;
  agentColor: (actor: string) => string;
}) {
  const now = useNow();
  const [reply, setReply] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [confirming, setConfirming] = useState<string | null>(null);
  const list = useRef<HTMLOListElement>(null);
  const count = thread.comments.length;
  useEffect(() => {
    const el = list.current;
    if (el) el.scrollTop = el.scrollHeight;
  }, [count]);

  const act = async (work: () => Promise<void>, failure: string, after?: () => void) => {
    setBusy(true);
    setError(null);
    try {
      await work();
      after?.();
    } catch (err) {
      setError(`${failure}: ${message(err)}`);
    } finally {
      setBusy(false);
    }
  };
  const resolve = () =>
    void act(() => calls.resolve(thread.id, !thread.resolved),
      thread.resolved ? "Could not reopen the thread" : "Could not resolve the thread",
      thread.resolved ? undefined : () => useCommentsUi.getState().open(null));
  const send = () => void act(() => calls.reply(thread.id, reply.trim()), "Could not reply", () => setReply(""));
  const remove = (comment: string) =>
    void act(() => calls.remove(thread.id, comment), "Could not delete the comment", () => setConfirming(null));

  return (
    <Shell label="Comment thread" at={at} area={area}>
      <div className="comment-popover-head">
        <span className="comment-where">
          {deleted ? <span className="comment-deleted">Layer deleted</span> : layer !== null ? `On ${layer}` : "On the canvas"}
        </span>
        <button className="btn ghost comment-icon" aria-label={thread.resolved ? "Reopen thread" : "Resolve thread"}
          title={thread.resolved ? "Reopen" : "Resolve"} disabled={busy} onClick={resolve}><Icon name={thread.resolved ? "rotate-ccw" : "check"} size={14} /></button>
        <button className="btn ghost comment-icon" aria-label="Close thread" title="Close thread"
          onClick={() => useCommentsUi.getState().open(null)}><Icon name="x" size={14} /></button>
      </div>
      <ol ref={list} className="comment-list" aria-label="Comments">
        {thread.comments.map((c) => {
          const at = Date.parse(c.createdAt);
          return (
            <li key={c.id} className="comment-item">
              <div className="comment-meta">
                <Avatar author={c.author} agentColor={agentColor} />
                <span className="comment-author">{c.author.name || "someone"}</span>
                <span className="comment-time muted" title={Number.isNaN(at) ? "" : new Date(at).toLocaleString()}>{relativeTime(at, now)}</span>
                {c.author.kind === "user" ? (
                  confirming === c.id ? (
                    <button className="btn danger comment-delete" disabled={busy} onClick={() => remove(c.id)}>Delete</button>
                  ) : (
                    <button className="btn ghost comment-icon comment-delete" aria-label="Delete comment" title="Delete comment"
                      onClick={() => setConfirming(c.id)}><Icon name="trash" size={14} /></button>
                  )
                ) : null}
              </div>
              <div className="comment-body">{c.body}</div>
            </li>
          );
        })}
      </ol>
      {thread.resolved ? <div className="comment-resolved muted">Resolved by {thread.resolvedBy?.name || "someone"}</div> : null}
      <BodyField label="Reply" placeholder="Reply" value={reply} busy={busy} onChange={setReply} onSend={send} />
      {error ? <div className="comment-error" role="alert">{error}</div> : null}
    </Shell>
  );
}
