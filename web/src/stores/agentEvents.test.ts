import { describe, expect, it } from "vitest";
import { mergeEvents, useAgentEvents } from "./agentEvents";

const ev = (seq: number, type = "text") => ({ seq, type });

describe("addMany", () => {
  const cases = [
    { name: "appends new events", held: [1, 2], incoming: [3, 4], want: [1, 2, 3, 4] },
    { name: "drops seqs already held", held: [1, 2, 3], incoming: [2, 3, 4], want: [1, 2, 3, 4] },
    { name: "drops repeats within the batch", held: [], incoming: [5, 5, 6, 6], want: [5, 6] },
    { name: "sorts when out of order", held: [1, 4], incoming: [3, 2], want: [1, 2, 3, 4] },
  ];
  for (const c of cases) {
    it(c.name, () => {
      const out = mergeEvents(c.held.map((s) => ev(s)), c.incoming.map((s) => ev(s)));
      expect(out.map((e) => e.seq)).toEqual(c.want);
    });
  }

  it("keeps the first copy of a repeated seq and leaves state alone when nothing is new", () => {
    useAgentEvents.setState({ events: {} });
    useAgentEvents.getState().addMany("s", [{ seq: 1, type: "prompt" }, { seq: 1, type: "text" }]);
    const before = useAgentEvents.getState().events;
    useAgentEvents.getState().addMany("s", [{ seq: 1, type: "text" }]);
    expect(useAgentEvents.getState().events).toBe(before);
    expect(before.s).toEqual([{ seq: 1, type: "prompt" }]);
  });
});
