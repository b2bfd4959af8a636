// One document's event stream: keeps the cached reads of the open document current, feeds the
// change and presence stores, and reconnects with a back-off when the stream fails for good.
import { hashKey, type QueryClient, type Query } from "@tanstack/react-query";
import { toast } from "sonner";
import { connectionClosed, daemonUrl, whenConnectionCloses } from "../daemon/connection";
import { documentEventsPath, render } from "../daemon/api";
import { keys } from "../daemon/cache";
import { useConnection } from "../stores/connection";
import { useChangeFeed, type Change } from "../stores/changeFeed";
import { usePresence } from "../stores/presence";
import { useSketches } from "../stores/sketch";
import { useWorkspace } from "../stores/workspace";
import { browserDeps, CLOSED, type EventDeps, type StreamLike } from "./deps";
import { expectingOwn } from "./ownEdits";

export const refreshDelay = 150;
export const refreshMaxWait = 600;
const retryBase = 500;
const retryMax = 10_000;

export function retryDelayFor(n: number): number {
  return Math.min(retryMax, retryBase * 2 ** n);
}

export interface FollowOptions {
  queryClient: QueryClient;
  deps?: EventDeps;
}

interface DocEvent {
  type: string;
  data?: Record<string, unknown> | null;
}

const isRenderQuery = (q: Query) => q.queryKey[3] === "render";

export function followDocumentEvents(docId: string, opts: FollowOptions): () => void {
  const qc = opts.queryClient;
  const deps = opts.deps ?? browserDeps();
  const url = daemonUrl(documentEventsPath(docId));
  const docKey = keys.document(docId);
  const contentHash = hashKey(keys.content(docId));

  let disposed = false;
  let stream: StreamLike | null = null;
  let opens = 0;
  let retries = 0;
  let retryTimer: unknown = null;
  let lastRevision = 0;
  // The revision the stream first started at, until the held document has been compared with it:
  // a change made after the page read the document but before the stream was listening sends no
  // event the page sees, and would stay unseen. A stream opened again reads the whole document
  // again anyway (on open, below), so only the first start is compared.
  let startedAt: number | null = null;

  // Refresh coalescing.
  let refreshTimer: unknown = null;
  let burstStart: number | null = null;
  let burstAll = false;
  const burstFrames = new Set<string>();

  // Single-flight invalidation of the reads other than renders.
  let othersRunning = false;
  let othersWanted = false;

  const setConnected = (v: boolean) => useConnection.getState().setConnected(v);

  async function invalidateOthers(): Promise<void> {
    if (othersRunning) {
      othersWanted = true;
      return;
    }
    othersRunning = true;
    try {
      const filters = { queryKey: docKey, predicate: (q: Query) => !isRenderQuery(q) };
      // A read already under way may carry data from before this change: follow up once more.
      if (qc.isFetching(filters) > 0) othersWanted = true;
      await qc.invalidateQueries(filters, { cancelRefetch: false });
    } finally {
      othersRunning = false;
    }
    if (othersWanted && !disposed) {
      othersWanted = false;
      await invalidateOthers();
    }
  }

  // The renders of the frames (null: all), after the reads other than renders are asked again.
  // For the page's own edit the renders go out first: they take the daemon longest, and the
  // person who made the edit is waiting for its picture.
  function refresh(frames: string[] | null, own = false): void {
    if (!own) void invalidateOthers();
    if (frames === null) {
      void qc.invalidateQueries({ queryKey: keys.renders(docId) });
    } else {
      for (const f of frames) {
        const key = keys.render(docId, f);
        // A frame new to the page: its render loads beside the page state, not after it.
        if (own && !qc.getQueryState(key)) void qc.prefetchQuery({ queryKey: key, queryFn: ({ signal }) => render(docId, f, signal) });
        else void qc.invalidateQueries({ queryKey: key });
      }
    }
    if (own) void invalidateOthers();
  }

  function flushRefresh(): void {
    refreshTimer = null;
    const all = burstAll;
    const frames = [...burstFrames];
    burstAll = false;
    burstFrames.clear();
    burstStart = null;
    if (disposed) return;
    refresh(all ? null : frames);
  }

  function scheduleRefresh(frames: string[] | null): void {
    if (frames === null) burstAll = true;
    else for (const f of frames) burstFrames.add(f);
    const now = deps.now();
    if (burstStart === null) burstStart = now;
    if (refreshTimer !== null) deps.clearTimeout(refreshTimer);
    const wait = Math.max(0, Math.min(refreshDelay, burstStart + refreshMaxWait - now));
    refreshTimer = deps.setTimeout(flushRefresh, wait);
  }

  function invalidateDocument(): void {
    void qc.invalidateQueries({ queryKey: docKey });
  }

  // Once the document is held, it is compared with the revision the stream started at; an older
  // one is read again with every render.
  function compareHeld(): void {
    if (startedAt === null) return;
    const held = qc.getQueryData<{ info?: { revision?: unknown } }>(keys.content(docId))?.info?.revision;
    if (typeof held !== "number") return;
    const missed = held < startedAt;
    startedAt = null;
    if (missed) scheduleRefresh(null);
  }
  const unwatch = qc.getQueryCache().subscribe((e) => {
    if (e.type === "updated" && e.action.type === "success" && e.query.queryHash === contentHash) compareHeld();
  });

  function onChanged(data: Record<string, unknown>): void {
    const revision = typeof data.revision === "number" ? data.revision : 0;
    const gap = lastRevision > 0 && revision > lastRevision + 1;
    lastRevision = revision;
    const frames = Array.isArray(data.frames) ? (data.frames as string[]) : null;
    const named = data.all === true || frames === null || gap ? null : frames;
    const actor = typeof data.actor === "string" ? data.actor : "";
    // The page's own edit is waited for: its frames refresh at once.
    if (actor === "user" && expectingOwn(docId, deps.now())) refresh(named, true);
    else scheduleRefresh(named);

    const changes = Array.isArray(data.changes) ? (data.changes as Change[]) : [];
    const undone = data.undone === true;
    const redone = data.redone === true;
    if (changes.length > 0 && !undone && !redone && actor !== "user") {
      useChangeFeed.getState().push(docId, changes, actor);
      if (actor) usePresence.getState().touch(docId, changes.map((c) => c.id), actor);
    }
    const pages = Array.isArray(data.pages) ? (data.pages as string[]) : [];
    if ((undone || redone) && pages.length > 0) usePresence.getState().follow(docId, pages);
  }

  function dispatch(ev: DocEvent): void {
    const data = ev.data ?? {};
    switch (ev.type) {
      case "connected":
        setConnected(true);
        lastRevision = typeof data.revision === "number" ? data.revision : 0;
        startedAt = opens > 1 ? null : lastRevision;
        compareHeld();
        break;
      case "resync":
        lastRevision = 0;
        scheduleRefresh(null);
        void qc.invalidateQueries({ queryKey: ["documents", "detail", docId, "state"] });
        void qc.invalidateQueries({ queryKey: keys.comments(docId) });
        void qc.invalidateQueries({ queryKey: keys.sessions(docId) });
        break;
      case "external": {
        const copy = typeof data.copy === "string" ? data.copy : "";
        const name = copy.split(/[/\\]/).pop() ?? copy;
        toast.warning("The file was changed outside Vantle", {
          description: `Vantle saved over it. The other version was kept as ${name}.`,
          duration: 15_000,
        });
        break;
      }
      case "renamed": {
        const ws = useWorkspace.getState();
        const tab = ws.tabs.find((t) => t.id === docId);
        const moved = { id: docId, name: String(data.name ?? tab?.name ?? ""), path: String(data.path ?? tab?.path ?? "") };
        ws.moveProject(tab?.path ?? "", moved);
        invalidateDocument();
        void qc.invalidateQueries({ queryKey: keys.documentList });
        break;
      }
      case "changed":
        onChanged(data);
        break;
      case "viewed": {
        const ids = Array.isArray(data.ids) ? (data.ids as string[]) : [];
        if (ids.length > 0) {
          useChangeFeed.getState().push(docId, ids.map((id) => ({ id, kind: "viewed" })), String(data.actor ?? ""));
        }
        break;
      }
      case "page":
        usePresence.getState().show(docId, String(data.id ?? ""), String(data.actor ?? ""));
        break;
      case "comments": {
        void qc.invalidateQueries({ queryKey: keys.comments(docId) });
        const node = typeof data.node === "string" ? data.node : "";
        const actor = typeof data.actor === "string" ? data.actor : "";
        if (node && actor && actor !== "user") usePresence.getState().touch(docId, [node], actor);
        break;
      }
      case "agents":
        void qc.invalidateQueries({ queryKey: keys.sessions(docId) });
        break;
      case "pending": {
        const pending = (data.pending ?? {}) as { id?: string; status?: string };
        if (pending.status !== "pending" && pending.id) useSketches.getState().drop(pending.id);
        void qc.invalidateQueries({ queryKey: ["documents", "detail", docId, "state"] });
        break;
      }
      case "sketch": {
        const { pendingId, ...sketch } = data as { pendingId?: string };
        if (pendingId) useSketches.getState().put(pendingId, sketch);
        break;
      }
    }
  }

  function open(): void {
    setConnected(false);
    if (connectionClosed()) return;
    const s = deps.openStream(url);
    stream = s;
    s.onopen = () => {
      if (disposed || stream !== s) return;
      setConnected(true);
      retries = 0;
      opens++;
      // Events may have been missed while the stream was down.
      if (opens > 1) invalidateDocument();
    };
    s.onmessage = (msg) => {
      if (disposed || stream !== s) return;
      let ev: DocEvent;
      try {
        ev = JSON.parse(String(msg.data)) as DocEvent;
      } catch {
        return;
      }
      dispatch(ev);
    };
    s.onerror = () => {
      if (disposed || stream !== s) return;
      setConnected(false);
      // The browser reconnects by itself unless the stream is closed for good.
      if (s.readyState !== CLOSED) return;
      s.close();
      stream = null;
      invalidateDocument();
      const delay = retryDelayFor(retries);
      retries++;
      retryTimer = deps.setTimeout(() => {
        retryTimer = null;
        if (!disposed) open();
      }, delay);
    };
  }

  open();

  // A daemon that has ended is not called again, not even by the stream's own reconnects.
  const unwatchClose = whenConnectionCloses(() => {
    if (retryTimer !== null) deps.clearTimeout(retryTimer);
    retryTimer = null;
    stream?.close();
    stream = null;
    setConnected(false);
  });

  return () => {
    disposed = true;
    unwatch();
    unwatchClose();
    if (refreshTimer !== null) deps.clearTimeout(refreshTimer);
    if (retryTimer !== null) deps.clearTimeout(retryTimer);
    refreshTimer = retryTimer = null;
    stream?.close();
    stream = null;
    setConnected(false);
  };
}
