// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { QueryClient } from "@tanstack/react-query";
import { followAgentEvents } from "./agentEvents";
import { fakeDeps, useFakeClock } from "./testing";
import { useAgentEvents } from "../stores/agentEvents";

beforeEach(() => {
  useFakeClock();
  useAgentEvents.setState({ events: {} });
});
afterEach(() => vi.useRealTimers());

describe("followAgentEvents", () => {
  it("applies events once per frame and refreshes sessions on start and end", async () => {
    const qc = new QueryClient();
    const spy = vi.spyOn(qc, "invalidateQueries").mockResolvedValue();
    const deps = fakeDeps();
    const stop = followAgentEvents("s1", "0123456789ab", { queryClient: qc, deps });
    expect(deps.streams[0].url).toBe("/api/agent/sessions/s1/events");
    const addMany = vi.spyOn(useAgentEvents.getState(), "addMany");
    deps.streams[0].send({ seq: 1, type: "started" });
    deps.streams[0].send({ seq: 2, type: "text" });
    expect(addMany).not.toHaveBeenCalled();
    expect(spy).toHaveBeenCalledWith({ queryKey: ["agents", "sessions", "0123456789ab"] });
    await vi.advanceTimersByTimeAsync(16);
    expect(addMany).toHaveBeenCalledTimes(1);
    // A replay after a reconnect is absorbed.
    deps.streams[0].send({ seq: 2, type: "text" });
    deps.streams[0].send({ seq: 3, type: "ended" });
    await vi.advanceTimersByTimeAsync(16);
    expect(useAgentEvents.getState().events.s1.map((e) => e.seq)).toEqual([1, 2, 3]);
    stop();
    expect(deps.streams[0].closed).toBe(true);
  });
});
