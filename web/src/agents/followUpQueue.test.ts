import { describe, expect, it } from "vitest";
import type { SendRecord } from "./composer/model";
import * as fq from "./followUpQueue";

const rec = (prompt: string): SendRecord => ({
  prompt, agents: 1, strategy: "Side by Side", mode: "Layout", variants: 1, backend: "claude", model: "", attachments: [], layer: null, selected: [],
});

describe("follow-up queue", () => {
  it("sends the first entry once idle, taking it out as its send begins", () => {
    let q = fq.enqueue(fq.enqueue(fq.emptyQueue, rec("one")), rec("two"));
    expect(fq.next(q, true)).toBeNull();
    const n = fq.next(q, false)!;
    expect(n.entry.record.prompt).toBe("one");
    q = n.rest;
    expect(q.entries.map((e) => e.record.prompt)).toEqual(["two"]);
  });

  it("returns a failed entry to the front and holds until the user sends or steers", () => {
    let q = fq.enqueue(fq.enqueue(fq.emptyQueue, rec("one")), rec("two"));
    const n = fq.next(q, false)!;
    q = fq.putBack(n.rest, n.entry);
    expect(q.entries.map((e) => e.record.prompt)).toEqual(["one", "two"]);
    expect(fq.next(q, false)).toBeNull();
    expect(fq.next(fq.release(q), false)!.entry.record.prompt).toBe("one");
    expect(fq.next(fq.toFront(q, q.entries[1].key), false)!.entry.record.prompt).toBe("two");
  });

  it("edits with trimmed non-empty text and removes by key", () => {
    let q = fq.enqueue(fq.emptyQueue, rec("one"));
    const key = q.entries[0].key;
    expect(fq.edit(q, key, "   ").entries[0].record.prompt).toBe("one");
    q = fq.edit(q, key, "  better ");
    expect(q.entries[0].record.prompt).toBe("better");
    expect(fq.remove(q, key).entries).toEqual([]);
  });
});
