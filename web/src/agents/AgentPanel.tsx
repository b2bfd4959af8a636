// The "Agents" tab: the document's conversations, the active session's transcript, the agent's
// asks, the follow-ups waiting for it, and the composer that starts runs.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { answerPermission, answerQuestion, startSession, stopRun } from "../daemon/agents";
import { keys } from "../daemon/cache";
import type { AgentEvent } from "../daemon/types";
import { useAgentEvents } from "../stores/agentEvents";
import { useWorkspace } from "../stores/workspace";
import { useEditor, usePrimary, useSelectedIds } from "../editor/context";
import { alert } from "../stores/dialogQueue";
import type { PageInfo } from "../document/pages";
import type { DocNode } from "../document/expand";
import { PromptComposer } from "./composer/PromptComposer";
import type { LayerRef, SendRecord } from "./composer/model";
import { conversationsOf, groupOf, identifyAgent, memberColor, membersOf, roleOf, slotLabel, type Session } from "./model";
import { buildTurns, designedIds, isOpen, type Turn } from "./turns";
import { buildRequest, compactRequest } from "./send";
import { draftRecord } from "./draft";
import * as fq from "./followUpQueue";
import { useAgentStream } from "./useAgentStream";
import { useBackends, useSessions } from "./useAgents";
import { TurnView } from "./Transcript";
import { FollowUps } from "./FollowUps";
import { Welcome } from "./Welcome";
import type { Answering } from "./Prompts";
import { framesOf, showOnCanvas, visibleIds } from "./canvasLinks";
import "./agents.css";
import { Icon } from "../icons/Icon";

export interface AgentPanelProps {
  docId: string;
  docName: string;
  pages: PageInfo[];
  currentPage: string | null;
  // The page's top-level nodes as the canvas shows them.
  nodes: { id: string; box?: unknown }[];
  onReveal(id: string): void;
}

const noEvents: AgentEvent[] = [];
// Documents whose Home draft is being started, so that a view mounted twice starts one run.
const startingDrafts = new Set<string>();
const bottomGap = 48;

const messageOf = (err: unknown): string => (err instanceof Error ? err.message : String(err));

function findNode(pages: PageInfo[], id: string): DocNode | null {
  const walk = (list: DocNode[]): DocNode | null => {
    for (const n of list) {
      if (n.id === id) return n;
      const hit = walk(Array.isArray(n.children) ? n.children : []);
      if (hit) return hit;
    }
    return null;
  };
  for (const p of pages) {
    const hit = walk(p.children);
    if (hit) return hit;
  }
  return null;
}

const layerOf = (pages: PageInfo[], id: string | null): LayerRef | null => {
  if (!id) return null;
  const n = findNode(pages, id.split("/").pop() ?? id);
  return n ? { id, name: n.name ?? "", type: n.type ?? "" } : { id, name: "", type: "" };
};

export function AgentPanel({ docId, docName, pages, currentPage, nodes, onReveal }: AgentPanelProps) {
  const qc = useQueryClient();
  const editor = useEditor();
  const { sessions, loaded } = useSessions(docId);
  const { backends } = useBackends();
  const activeSet = useAgentEvents((s) => s.active[docId]);
  const setActiveStore = useAgentEvents((s) => s.setActive);
  // Unset means the first listed session; null (a fresh conversation) means none.
  const activeId = activeSet === undefined ? (sessions[0]?.id ?? null) : activeSet;
  const active = sessions.find((s) => s.id === activeId) ?? null;
  const setActive = useCallback((id: string | null) => setActiveStore(docId, id), [setActiveStore, docId]);

  const reopen = useAgentStream(activeId, docId, qc);
  const events = useAgentEvents((s) => (activeId ? s.events[activeId] : undefined)) ?? noEvents;
  const previous = useRef<Turn[]>([]);
  const turns = useMemo(() => {
    const next = buildTurns(events, previous.current);
    previous.current = next;
    return next;
  }, [events]);
  const last = turns[turns.length - 1];
  const lastOpen = last !== undefined && isOpen(last);

  const [pending, setPending] = useState(false);
  const queue = fq.useFollowUpQueues((s) => s.queues[docId]) ?? fq.emptyQueue;
  const setQueue = useCallback((fn: (q: fq.Queue) => fq.Queue) => fq.useFollowUpQueues.getState().update(docId, fn), [docId]);
  const running = (active?.running ?? false) || lastOpen || pending;

  // The sessions read says the run is over but its turn never saw its end: events were lost.
  const reopenedFor = useRef<string>("");
  useEffect(() => {
    if (!active || active.running || !lastOpen || pending) return;
    const mark = `${active.id}:${last.lastSeq}`;
    if (reopenedFor.current === mark) return;
    reopenedFor.current = mark;
    reopen();
  }, [active, lastOpen, last, pending, reopen]);

  const claudeAuto = useWorkspace((s) => s.claudeAutoApprove);
  const setClaudeAuto = useWorkspace((s) => s.setClaudeAutoApprove);

  const dispatch = useCallback(
    async (record: SendRecord, fromQueue: fq.FollowUp | null): Promise<boolean> => {
      setPending(true);
      try {
        const request = await buildRequest(record, {
          activeSession: useAgentEvents.getState().active[docId] === undefined ? (sessions[0]?.id ?? null) : (useAgentEvents.getState().active[docId] ?? null),
          visible: visibleIds(editor, nodes),
          page: currentPage,
          claudeAutoApprove: useWorkspace.getState().claudeAutoApprove,
        });
        const started = await startSession(docId, request);
        setActive(started.id);
        await qc.refetchQueries({ queryKey: keys.sessions(docId) });
        return true;
      } catch (err) {
        if (fromQueue) setQueue((q) => fq.putBack(q, fromQueue));
        void alert({ title: "The agent could not start", message: messageOf(err), kind: "error" });
        return false;
      } finally {
        setPending(false);
      }
    },
    [docId, sessions, nodes, currentPage, qc, setActive, setQueue, editor],
  );

  const onSend = (record: SendRecord) => {
    // A Home prompt whose start failed waited here; sending from the composer replaces it.
    if (useWorkspace.getState().drafts[docId]?.held) useWorkspace.getState().clearDraft(docId);
    if (running) {
      setQueue((q) => fq.enqueue(q, record));
      return;
    }
    setQueue((q) => fq.release(q));
    void dispatch(record, null);
  };

  // Once idle, the first waiting follow-up goes out.
  useEffect(() => {
    const n = fq.next(queue, running);
    if (!n) return;
    setQueue(() => n.rest);
    void dispatch(n.entry.record, n.entry);
  }, [queue, running, dispatch, setQueue]);

  const stop = async (title: string) => {
    if (!activeId) return;
    try {
      await stopRun(activeId);
    } catch (err) {
      void alert({ title, message: messageOf(err), kind: "error" });
    }
  };

  const newConversation = () => {
    setActive(null);
    setQueue(() => fq.emptyQueue);
  };

  // The run from a Home draft: once the sessions are first read, in a new conversation. The draft
  // leaves the workspace only after the start succeeded; a failed start keeps its prompt in this
  // document's composer and marks it held, so a reload neither loses nor re-sends it.
  const draft = useWorkspace((s) => s.drafts[docId]);
  useEffect(() => {
    if (!loaded || !draft || draft.held || startingDrafts.has(docId)) return;
    startingDrafts.add(docId);
    const files = useWorkspace.getState().draftFiles[docId] ?? [];
    setActive(null);
    void dispatch(draftRecord(draft, files), null)
      .then((ok) => {
        const ws = useWorkspace.getState();
        if (ok) ws.clearDraft(docId);
        else {
          ws.setDraft(docId, { ...draft, held: true }, files);
          ws.setComposing(docId, { prompt: draft.prompt, attachments: files });
        }
      })
      .finally(() => startingDrafts.delete(docId));
  }, [loaded, draft, docId, dispatch, setActive]);

  const compact = async () => {
    if (!activeId) return;
    setPending(true);
    try {
      const started = await startSession(docId, compactRequest(activeId, useWorkspace.getState().claudeAutoApprove));
      setActive(started.id);
      await qc.refetchQueries({ queryKey: keys.sessions(docId) });
    } catch (err) {
      void alert({ title: "Could not compact the conversation", message: messageOf(err), kind: "error" });
    } finally {
      setPending(false);
    }
  };
  const canCompact = active?.backend === "claude" && !running && turns.length > 0;

  const answering: Answering = useMemo(
    () => ({
      offerAuto: active?.backend === "claude" && !claudeAuto,
      async permission(id, decision) {
        if (!activeId) return;
        try {
          await answerPermission(activeId, id, decision);
          if (decision === "auto") setClaudeAuto(true);
        } catch (err) {
          void alert({ title: "Could not answer the agent", message: messageOf(err), kind: "error" });
        }
      },
      async question(id, body) {
        if (!activeId) return;
        try {
          await answerQuestion(activeId, id, body);
        } catch (err) {
          void alert({ title: "Could not answer the agent", message: messageOf(err), kind: "error" });
        }
      },
    }),
    [active?.backend, activeId, claudeAuto, setClaudeAuto],
  );

  // Scroll memory: at the bottom unless the user scrolled up; kept per session.
  const scroller = useRef<HTMLDivElement>(null);
  const keepScroll = useAgentEvents((s) => s.keepScroll);
  const onScroll = () => {
    const el = scroller.current;
    if (!el || !activeId) return;
    const atBottom = el.scrollHeight - el.scrollTop - el.clientHeight < bottomGap;
    keepScroll(activeId, atBottom ? "bottom" : el.scrollTop);
  };
  useLayoutEffect(() => {
    const el = scroller.current;
    if (!el || !activeId) return;
    const kept = useAgentEvents.getState().scroll[activeId];
    if (running || kept === undefined || kept === "bottom") el.scrollTop = el.scrollHeight;
    else el.scrollTop = kept;
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the kept scroll is taken when the session changes, not when its run starts or stops
  }, [activeId]);
  useLayoutEffect(() => {
    const el = scroller.current;
    if (!el || !activeId) return;
    const kept = useAgentEvents.getState().scroll[activeId];
    if (kept === undefined || kept === "bottom") el.scrollTop = el.scrollHeight;
  }, [turns, activeId]);

  // The mention follows the canvas selection.
  const selectedIds = useSelectedIds();
  const selectedId = usePrimary();
  const layer = useMemo(() => layerOf(pages, selectedId), [pages, selectedId]);
  const selected = useMemo(() => selectedIds.map((id) => layerOf(pages, id)!).filter(Boolean), [pages, selectedIds]);

  const asks = useAgentEvents((s) => s.asks[docId]);
  const settleAsk = useAgentEvents((s) => s.settleAsk);

  const conversations = useMemo(() => conversationsOf(sessions), [sessions]);
  const group = active ? groupOf(active) : null;
  const members = useMemo(() => (group ? membersOf(sessions, group) : []), [sessions, group]);
  const runningMembers = members.filter((m) => m.running);
  const label = activeId ? identifyAgent(activeId, sessions, backends).label : "";

  const stopAll = async () => {
    const results = await Promise.allSettled(runningMembers.map((m) => stopRun(m.id)));
    if (results.some((r) => r.status === "rejected")) void alert({ title: "Could not stop every agent", kind: "error" });
  };

  const steer = async (key: string) => {
    setQueue((q) => fq.toFront(q, key));
    if (activeId && active?.running) {
      try {
        await stopRun(activeId);
      } catch (err) {
        void alert({ title: "Could not stop the agent", message: messageOf(err), kind: "error" });
      }
    }
  };

  const framesFor = useMemo(() => {
    const frameCache = new Map<Turn, { page: string; frames: string[] } | null>();
    return (t: Turn) => {
      if (!frameCache.has(t)) frameCache.set(t, framesOf(pages, designedIds(t)));
      return frameCache.get(t) ?? null;
    };
  }, [pages]);

  const ask = asks && asks.length > 0 ? asks[0] : null;
  return (
    <div className="agent-panel" data-testid="agent-panel">
      <div className="agent-panel-head">
        <select
          className="field agent-conversation"
          aria-label="Conversation"
          value={group ?? ""}
          onChange={(e) => {
            const v = e.target.value;
            if (v === "") return newConversation();
            const c = conversations.find((x) => x.id === v);
            setActive(c ? (c.members.find((m) => m.id === c.id) ?? c.members[0]).id : null);
          }}
        >
          {group === null ? <option value="">{sessions.length === 0 ? docName || "New conversation" : "New conversation"}</option> : null}
          {conversations.map((c) => (
            <option key={c.id} value={c.id}>{c.title}</option>
          ))}
          {group !== null ? <option value="">New conversation</option> : null}
        </select>
        <button className="btn ghost small" aria-label="New" title="New conversation" onClick={newConversation}><Icon name="plus" size={14} /></button>
      </div>
      {members.length >= 2 ? (
        <div className="agent-members">
          <div role="tablist" aria-label="Agents in this conversation" className="agent-member-tabs">
            {members.map((m, i) => (
              <MemberTab key={m.id} session={m} members={members} position={i} active={m.id === activeId} onPick={() => setActive(m.id)}
                modelName={backends.find((b) => b.id === m.backend)?.models.find((x) => x.id === m.model)?.name ?? m.model} />
            ))}
          </div>
          {runningMembers.length >= 2 ? (
            <button className="btn ghost small" title="Stop all agents in this conversation" onClick={() => void stopAll()}>Stop all</button>
          ) : null}
        </div>
      ) : null}
      <div className="agent-transcript" ref={scroller} onScroll={onScroll} data-testid="agent-transcript">
        {turns.length === 0 ? (
          <Welcome onPick={(p) => useAgentEvents.getState().ask(docId, p)} />
        ) : (
          turns.map((t) => {
            const frames = t.end ? framesFor(t) : null;
            return (
              <TurnView
                key={t.seq}
                turn={t}
                sessionId={activeId ?? ""}
                label={label}
                answering={answering}
                canShow={frames !== null}
                onShow={() => frames && showOnCanvas(editor, frames.frames, onReveal)}
              />
            );
          })
        )}
      </div>
      <FollowUps
        entries={queue.entries}
        onSteer={(k) => void steer(k)}
        onEdit={(k, text) => setQueue((q) => fq.edit(q, k, text))}
        onRemove={(k) => setQueue((q) => fq.remove(q, k))}
      />
      <PromptComposer
        key={draft?.held ? "held" : "composer"}
        composerKey={docId}
        onSend={onSend}
        backends={backends}
        locked={active ? { backend: active.backend, model: active.model } : null}
        running={running}
        onStop={() => void stop("Could not stop the agent")}
        placeholder={turns.length > 0 ? "Reply or queue a follow-up…" : undefined}
        layer={layer}
        selected={selected}
        ask={ask}
        onSettleAsk={(key) => settleAsk(docId, key)}
        autoApprove={claudeAuto}
        onAutoApprove={setClaudeAuto}
        initialPrompt={draft?.held ? draft.prompt : undefined}
        onClear={newConversation}
        onCompact={canCompact ? () => void compact() : undefined}
      />
      {!loaded ? <div className="muted agent-loading" aria-live="polite" /> : null}
    </div>
  );
}

function MemberTab({ session, members, position, active, onPick, modelName }: { session: Session; members: Session[]; position: number; active: boolean; onPick(): void; modelName: string }) {
  const slot = slotLabel(session, members);
  const model = modelName;
  const title = `${slot} · ${model || "default model"} · ${roleOf(session)}${session.running ? " · working" : ""}`;
  return (
    <button role="tab" aria-selected={active} className={active ? "agent-member on" : "agent-member"} title={title} onClick={onPick}>
      <span className={session.running ? "agent-dot pulse" : "agent-dot"} style={{ background: memberColor(session.backend, position) }} />
      <span>{slot}</span>
      {model ? <span className="muted"> {model}</span> : null}
    </button>
  );
}
