import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createQueryClient } from "./cache";
import { daemonRequest, setFetch } from "./request";

let calls: number[] = [];
let status = 502;

beforeEach(() => {
  vi.useFakeTimers();
  calls = [];
  setFetch(async () => {
    calls.push(Date.now());
    return new Response(status === 200 ? "{}" : "not json", { status, statusText: "Whatever" });
  });
});

afterEach(() => {
  setFetch(null);
  vi.useRealTimers();
});

async function read() {
  const qc = createQueryClient();
  const p = qc.fetchQuery({ queryKey: ["documents", "list"], queryFn: () => daemonRequest("/api/documents") }).catch((e: unknown) => e);
  await vi.advanceTimersByTimeAsync(10_000);
  return p;
}

describe("retry rule of cached reads", () => {
  it("retries a 502 after 1 s and then 2 s, and gives up after three attempts", async () => {
    status = 502;
    const start = Date.now();
    const err = await read();
    expect((err as Error).message).toBe("Whatever");
    expect(calls.map((t) => t - start)).toEqual([0, 1000, 3000]);
  });

  it("does not retry a 400", async () => {
    status = 400;
    await read();
    expect(calls).toHaveLength(1);
  });

  it("retries network failures", async () => {
    setFetch(async () => {
      calls.push(Date.now());
      throw new TypeError("Failed to fetch");
    });
    await read();
    expect(calls).toHaveLength(3);
  });

  it("never retries writes", async () => {
    status = 503;
    const qc = createQueryClient();
    const m = qc.getMutationCache().build(qc, { mutationFn: () => daemonRequest("/api/documents", { method: "POST", body: {} }) });
    const p = m.execute(undefined).catch((e: unknown) => e);
    await vi.advanceTimersByTimeAsync(10_000);
    await p;
    expect(calls).toHaveLength(1);
  });
});
