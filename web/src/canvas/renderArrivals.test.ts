import { describe, expect, it, vi } from "vitest";
import { QueryClient } from "@tanstack/react-query";
import { renderArrivals } from "./renderArrivals";
import { keys } from "../daemon/cache";
import type { Rendered } from "../daemon/types";

const doc = "0123456789ab";
const rendered = (html: string): Rendered => ({ html, box: { x: 0, y: 0, w: 10, h: 10 } });

describe("renderArrivals", () => {
  it("hands a node's new render to its watchers in the same task as the cache takes it", async () => {
    const qc = new QueryClient();
    const arrivals = renderArrivals(qc);
    const a: string[] = [];
    const b: string[] = [];
    arrivals.watch(doc, "a", (r) => a.push(r.html));
    arrivals.watch(doc, "b", (r) => b.push(r.html));

    qc.setQueryData(keys.render(doc, "a"), rendered("<p>1</p>"));
    // No timer or microtask in between: the frame can patch before anything else runs.
    expect(a).toEqual(["<p>1</p>"]);
    expect(b).toEqual([]);

    // A fetched answer arrives the same way.
    await qc.fetchQuery({ queryKey: keys.render(doc, "b"), queryFn: async () => rendered("<p>2</p>") });
    expect(b).toEqual(["<p>2</p>"]);
    expect(a).toEqual(["<p>1</p>"]);
  });

  it("ignores other documents, other reads and failed reads", async () => {
    const qc = new QueryClient();
    const seen: string[] = [];
    renderArrivals(qc).watch(doc, "a", (r) => seen.push(r.html));
    qc.setQueryData(keys.render("ba9876543210", "a"), rendered("other document"));
    qc.setQueryData(keys.content(doc), { html: "not a render" });
    await qc.fetchQuery({ queryKey: keys.render(doc, "a"), queryFn: () => Promise.reject(new Error("down")), retry: false }).catch(() => undefined);
    qc.invalidateQueries({ queryKey: keys.render(doc, "a") });
    expect(seen).toEqual([]);
  });

  it("keeps one cache listener per client and drops it with the last watcher", () => {
    const qc = new QueryClient();
    const subscribe = vi.spyOn(qc.getQueryCache(), "subscribe");
    expect(renderArrivals(qc)).toBe(renderArrivals(qc));
    const seen: string[] = [];
    const stopA = renderArrivals(qc).watch(doc, "a", (r) => seen.push("a " + r.html));
    const stopA2 = renderArrivals(qc).watch(doc, "a", (r) => seen.push("a2 " + r.html));
    const stopB = renderArrivals(qc).watch(doc, "b", (r) => seen.push("b " + r.html));
    expect(subscribe).toHaveBeenCalledTimes(1);

    stopA();
    qc.setQueryData(keys.render(doc, "a"), rendered("1"));
    expect(seen).toEqual(["a2 1"]);
    stopA2();
    stopB();
    expect(qc.getQueryCache().hasListeners()).toBe(false);

    // Watching again listens again.
    renderArrivals(qc).watch(doc, "b", (r) => seen.push("b " + r.html));
    qc.setQueryData(keys.render(doc, "b"), rendered("2"));
    expect(seen).toEqual(["a2 1", "b 2"]);
    expect(subscribe).toHaveBeenCalledTimes(2);
  });
});
