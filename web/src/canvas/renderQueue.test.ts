import { describe, expect, it } from "vitest";
import { makeQueue } from "./renderQueue";

// A read that finishes when told to.
function pending() {
  let finish!: (ok: boolean) => void;
  const done = new Promise<string>((resolve, reject) => (finish = (ok) => (ok ? resolve("ok") : reject(new Error("failed")))));
  return { done, finish };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

describe("render queue", () => {
  it("runs no more than its limit at once, the rest in order as slots free, failures included", async () => {
    const q = makeQueue(2);
    const reads = [pending(), pending(), pending(), pending()];
    const started: number[] = [];
    const results = reads.map((r, i) => q.run(() => (started.push(i), r.done)).catch((e: Error) => e.message));
    await settle();
    expect(started).toEqual([0, 1]);
    reads[1].finish(false);
    await settle();
    expect(started).toEqual([0, 1, 2]);
    reads[0].finish(true);
    await settle();
    expect(started).toEqual([0, 1, 2, 3]);
    reads[2].finish(true);
    reads[3].finish(true);
    expect(await Promise.all(results)).toEqual(["ok", "failed", "ok", "ok"]);
  });

  it("never runs a read whose signal was aborted while it waited, nor one aborted before", async () => {
    const q = makeQueue(1);
    const first = pending();
    const started: string[] = [];
    const a = q.run(() => (started.push("a"), first.done));
    const stop = new AbortController();
    const b = q.run(() => (started.push("b"), Promise.resolve("b")), stop.signal);
    const c = q.run(() => (started.push("c"), Promise.resolve("c")));
    stop.abort(new Error("gone"));
    await expect(b).rejects.toThrow("gone");
    const before = new AbortController();
    before.abort(new Error("early"));
    await expect(q.run(() => (started.push("d"), Promise.resolve("d")), before.signal)).rejects.toThrow("early");
    first.finish(true);
    expect([await a, await c]).toEqual(["ok", "c"]);
    expect(started).toEqual(["a", "c"]);
  });
});
