// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { QueryClient } from "@tanstack/react-query";
import { followDocumentEvents } from "./documentEvents";
import { closeConnection, reopenConnectionForTests } from "../daemon/connection";
import { fakeDeps, useFakeClock } from "./testing";
import { forgetOwnEdits, ownEdit, ownSettle } from "./ownEdits";
import { useChangeFeed } from "../stores/changeFeed";
import { useConnection } from "../stores/connection";
import { usePresence } from "../stores/presence";
import { useSketches } from "../stores/sketch";

const doc = "0123456789ab";

type Key = readonly unknown[];

function setup() {
  const qc = new QueryClient();
  const invalidated: Key[] = [];
  const spy = vi.spyOn(qc, "invalidateQueries").mockImplementation(async (filters) => {
    invalidated.push((filters?.queryKey ?? []) as Key);
  });
  const deps = fakeDeps();
  const stop = followDocumentEvents(doc, { queryClient: qc, deps });
  const renders = () => invalidated.filter((k) => k[3] === "render");
  return { qc, spy, deps, stop, invalidated, renders, stream: () => deps.streams[deps.streams.length - 1] };
}

beforeEach(() => {
  useFakeClock();
  useChangeFeed.setState({ batches: [] });
  usePresence.setState({ touched: {}, shown: null, followed: null });
  useSketches.setState({ sketches: {} });
});

afterEach(() => {
  vi.useRealTimers();
  forgetOwnEdits();
  reopenConnectionForTests();
});

describe("followDocumentEvents", () => {
  it("opens the stream on the events address and tracks the connection", () => {
    window.__VANTLE__ = { token: "t&" };
    const t = setup();
    delete window.__VANTLE__;
    expect(t.stream().url).toBe(`/api/documents/${doc}/events?token=t%26`);
    expect(useConnection.getState().connected).toBe(false);
    t.stream().open();
    expect(useConnection.getState().connected).toBe(true);
    t.stop();
    expect(useConnection.getState().connected).toBe(false);
    expect(t.stream().closed).toBe(true);
  });

  it.each([
    ["while the stream runs", (s: { open(): void }) => s.open()],
    ["while it reconnects by itself", (s: { fail(forGood: boolean): void }) => s.fail(false)],
    ["while a retry waits", (s: { fail(forGood: boolean): void }) => s.fail(true)],
  ] as const)("calls nothing more once the daemon has ended, %s", async (_name, before) => {
    const t = setup();
    (before as (s: unknown) => void)(t.stream());
    closeConnection();
    expect(t.stream().closed).toBe(true);
    expect(useConnection.getState().connected).toBe(false);
    const opened = t.deps.streams.length;
    await vi.advanceTimersByTimeAsync(60_000);
    expect(t.deps.streams.length).toBe(opened);
    t.stop();
  });

  it("refreshes only the named frames, and all renders after a revision gap", async () => {
    const t = setup();
    t.stream().open();
    t.stream().send({ type: "connected", data: { revision: 4 } });
    t.stream().send({ type: "changed", data: { revision: 5, frames: ["f1"] } });
    await vi.advanceTimersByTimeAsync(200);
    expect(t.renders()).toEqual([["documents", "detail", doc, "render", "f1"]]);

    t.stream().send({ type: "changed", data: { revision: 7, frames: ["f1"] } });
    await vi.advanceTimersByTimeAsync(200);
    expect(t.renders().slice(1)).toEqual([["documents", "detail", doc, "render"]]);
  });

  it("reads the document again when the one it holds is older than the stream's first start, once", async () => {
    const content = (revision: number) => ({ info: { id: doc, path: "", name: "", revision, dirty: false }, root: {}, raw: "{}" });
    const all = ["documents", "detail", doc, "render"];
    // Held before the stream starts: older is read again, the same is not.
    for (const [held, expected] of [[4, [all]], [5, []]] as const) {
      const t = setup();
      t.qc.setQueryData(["documents", "detail", doc, "content"], content(held));
      t.stream().open();
      t.stream().send({ type: "connected", data: { revision: 5 } });
      await vi.advanceTimersByTimeAsync(700);
      expect(t.renders()).toEqual(expected);
      t.stop();
    }
    // Arriving after the start (a read begun before a change): compared once, when it lands.
    const t = setup();
    t.stream().open();
    t.stream().send({ type: "connected", data: { revision: 5 } });
    await vi.advanceTimersByTimeAsync(700);
    expect(t.renders()).toEqual([]);
    t.qc.setQueryData(["documents", "detail", doc, "content"], content(4));
    await vi.advanceTimersByTimeAsync(700);
    expect(t.renders()).toEqual([all]);
    t.qc.setQueryData(["documents", "detail", doc, "content"], content(3));
    await vi.advanceTimersByTimeAsync(700);
    expect(t.renders()).toEqual([all]);
    // Opened again, the stream has the whole document read again once, not a second time after.
    const before = t.invalidated.length;
    t.stream().open();
    t.stream().send({ type: "connected", data: { revision: 9 } });
    await vi.advanceTimersByTimeAsync(700);
    expect(t.invalidated.slice(before)).toEqual([["documents", "detail", doc]]);
    t.stop();
  });

  it("refreshes all renders when frames is absent or all is set", async () => {
    const t = setup();
    t.stream().open();
    t.stream().send({ type: "changed", data: { revision: 1, all: true, frames: ["x"] } });
    await vi.advanceTimersByTimeAsync(200);
    t.stream().send({ type: "changed", data: { revision: 2 } });
    await vi.advanceTimersByTimeAsync(200);
    expect(t.renders()).toEqual([
      ["documents", "detail", doc, "render"],
      ["documents", "detail", doc, "render"],
    ]);
  });

  it("coalesces 50 changes 10 ms apart into one refresh, at most 600 ms after the first", async () => {
    const t = setup();
    t.stream().open();
    const start = Date.now();
    let firedAt = -1;
    t.spy.mockImplementation(async (filters) => {
      if ((filters?.queryKey as Key)?.[3] === "render" && firedAt < 0) firedAt = Date.now() - start;
      t.invalidated.push((filters?.queryKey ?? []) as Key);
    });
    for (let i = 1; i <= 50; i++) {
      t.stream().send({ type: "changed", data: { revision: i, frames: [`f${i % 3}`] } });
      await vi.advanceTimersByTimeAsync(10);
    }
    await vi.advanceTimersByTimeAsync(1000);
    expect(firedAt).toBe(600);
    expect(new Set(t.renders().map((k) => k[4]))).toEqual(new Set(["f0", "f1", "f2"]));
    expect(t.renders()).toHaveLength(3);
  });

  it("a short burst refreshes 150 ms after its last event", async () => {
    const t = setup();
    t.stream().open();
    t.stream().send({ type: "changed", data: { revision: 1, frames: ["a"] } });
    await vi.advanceTimersByTimeAsync(100);
    t.stream().send({ type: "changed", data: { revision: 2, frames: ["a"] } });
    await vi.advanceTimersByTimeAsync(149);
    expect(t.renders()).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(t.renders()).toHaveLength(1);
  });

  it("refreshes at once for the page's own edit, and waits out the burst for anything else", async () => {
    const t = setup();
    t.stream().open();
    const prefetched: Key[] = [];
    vi.spyOn(t.qc, "prefetchQuery").mockImplementation(async (o) => void prefetched.push(o.queryKey as Key));
    t.qc.setQueryData(["documents", "detail", doc, "render", "known"], { html: "" });
    let answer!: () => void;
    const own = ownEdit(doc, () => new Promise<void>((r) => (answer = r)));

    // While the edit is out, its change refreshes without a wait; a frame new to the page is
    // fetched rather than invalidated.
    t.stream().send({ type: "changed", data: { revision: 1, frames: ["known", "new"], actor: "user" } });
    expect(t.renders()).toEqual([["documents", "detail", doc, "render", "known"]]);
    expect(prefetched).toEqual([["documents", "detail", doc, "render", "new"]]);
    // The render goes out before the document's other reads.
    expect(t.invalidated).toEqual([["documents", "detail", doc, "render", "known"], ["documents", "detail", doc]]);
    // An agent's change meanwhile still waits.
    t.stream().send({ type: "changed", data: { revision: 2, frames: ["a"], actor: "codex" } });
    expect(t.renders()).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(150);
    expect(t.renders()).toHaveLength(2);

    // Just after the answer the change may still come; once settled, a user change waits again.
    answer();
    await own;
    t.stream().send({ type: "changed", data: { revision: 3, frames: ["known"], actor: "user" } });
    expect(t.renders()).toHaveLength(3);
    await vi.advanceTimersByTimeAsync(ownSettle + 1);
    t.stream().send({ type: "changed", data: { revision: 4, frames: ["known"], actor: "user" } });
    expect(t.renders()).toHaveLength(3);
    await vi.advanceTimersByTimeAsync(150);
    expect(t.renders()).toHaveLength(4);
  });

  it("runs one non-render invalidation at a time, plus one follow-up", async () => {
    const t = setup();
    t.stream().open();
    const waiting: (() => void)[] = [];
    let others = 0;
    t.spy.mockImplementation((filters) => {
      if ((filters?.queryKey as Key)?.length === 3 && filters?.predicate) {
        others++;
        return new Promise<void>((resolve) => waiting.push(resolve));
      }
      return Promise.resolve();
    });
    for (let i = 1; i <= 3; i++) {
      t.stream().send({ type: "changed", data: { revision: i, frames: ["a"] } });
      await vi.advanceTimersByTimeAsync(200);
    }
    expect(others).toBe(1);
    waiting.shift()!();
    await vi.advanceTimersByTimeAsync(0);
    expect(others).toBe(2);
    waiting.shift()!();
    await vi.advanceTimersByTimeAsync(0);
    expect(others).toBe(2);
  });

  it("reopens a stream closed for good with a growing back-off and resets it on open", async () => {
    const t = setup();
    const delays: number[] = [];
    for (let i = 0; i < 7; i++) {
      const before = t.deps.streams.length;
      t.stream().fail(true);
      const failedAt = Date.now();
      while (t.deps.streams.length === before) await vi.advanceTimersByTimeAsync(1);
      delays.push(Date.now() - failedAt);
    }
    expect(delays).toEqual([500, 1000, 2000, 4000, 8000, 10000, 10000]);
    expect(t.deps.streams.slice(0, -1).every((s) => s.closed)).toBe(true);

    t.stream().open();
    t.stream().fail(true);
    await vi.advanceTimersByTimeAsync(500);
    expect(t.deps.streams).toHaveLength(9);
  });

  it("leaves a stream that the browser reconnects by itself alone", async () => {
    const t = setup();
    t.stream().open();
    t.stream().fail(false);
    expect(useConnection.getState().connected).toBe(false);
    await vi.advanceTimersByTimeAsync(30_000);
    expect(t.deps.streams).toHaveLength(1);
    expect(t.stream().closed).toBe(false);
  });

  it("invalidates the document's reads from the second open on", () => {
    const t = setup();
    t.stream().open();
    expect(t.invalidated).toEqual([]);
    t.stream().fail(false);
    t.stream().open();
    expect(t.invalidated).toEqual([["documents", "detail", doc]]);
  });

  it("keeps the user's own edits out of the change feed", () => {
    const t = setup();
    t.stream().open();
    const changes = [{ id: "n1", kind: "added" }];
    t.stream().send({ type: "changed", data: { revision: 1, changes, actor: "user" } });
    t.stream().send({ type: "changed", data: { revision: 2, changes, actor: "a1", undone: true, pages: ["p2"] } });
    expect(useChangeFeed.getState().batches).toEqual([]);
    expect(usePresence.getState().followed).toMatchObject({ docId: doc, pages: ["p2"] });

    t.stream().send({ type: "changed", data: { revision: 3, changes, actor: "a1" } });
    t.stream().send({ type: "changed", data: { revision: 4, changes, actor: "" } });
    const batches = useChangeFeed.getState().batches;
    expect(batches.map((b) => [b.docId, b.actor, b.changes])).toEqual([
      [doc, "a1", changes],
      [doc, "", changes],
    ]);
    expect(usePresence.getState().touched[doc]).toEqual({ n1: "a1" });
  });

  it("dispatches the other event types", () => {
    const t = setup();
    t.stream().open();
    t.stream().send({ type: "sketch", data: { pendingId: "p1", viewBox: "0 0 1 1", paths: [] } });
    expect(useSketches.getState().sketches).toEqual({ p1: { viewBox: "0 0 1 1", paths: [] } });
    t.stream().send({ type: "pending", data: { pending: { id: "p1", status: "done" } } });
    expect(useSketches.getState().sketches).toEqual({});
    t.stream().send({ type: "page", data: { id: "pg", actor: "a1" } });
    expect(usePresence.getState().shown).toMatchObject({ docId: doc, pages: ["pg"], actor: "a1" });
    t.stream().send({ type: "comments", data: { node: "n9", actor: "a2" } });
    expect(usePresence.getState().touched[doc]).toEqual({ n9: "a2" });
    t.stream().send({ type: "viewed", data: { ids: ["v1"], actor: "a2" } });
    expect(useChangeFeed.getState().batches.at(-1)?.changes).toEqual([{ id: "v1", kind: "viewed" }]);
    t.stream().send({ type: "agents", data: { editing: true } });
    expect(t.invalidated).toContainEqual(["agents", "sessions", doc]);
  });
});
