// The backend list while no agent is usable: asked for again until one shows up, and left alone
// once one is there. The daemon's answers are faked and the clock is the test's own.
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { noAgentRecheck, useBackends } from "./useAgents";

const answers = vi.hoisted(() => ({ list: [] as { id: string; name: string; available: boolean }[][], calls: 0 }));

vi.mock("../daemon/agents", () => ({
  listBackends: async () => {
    const i = Math.min(answers.calls, answers.list.length - 1);
    answers.calls++;
    return { backends: answers.list[i] };
  },
  listSessions: async () => ({ sessions: [] }),
}));

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
let host: HTMLDivElement;
let seen: { id: string; available: boolean }[] = [];

function Harness() {
  seen = useBackends().backends;
  return null;
}

beforeEach(() => {
  vi.useFakeTimers();
  answers.calls = 0;
  host = document.createElement("div");
  document.body.appendChild(host);
  root = createRoot(host);
});

afterEach(async () => {
  await act(async () => root.unmount());
  host.remove();
  vi.useRealTimers();
});

async function mount() {
  const qc = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  await act(async () => {
    root.render(<QueryClientProvider client={qc}><Harness /></QueryClientProvider>);
  });
  await act(async () => {
    await vi.advanceTimersByTimeAsync(0);
  });
}

const missing = [
  { id: "claude", name: "Claude Code", available: false },
  { id: "codex", name: "Codex", available: false },
];
const found = [
  { id: "claude", name: "Claude Code", available: true },
  { id: "codex", name: "Codex", available: false },
];

it("asks again while no agent is usable and stops once one is", async () => {
  answers.list = [missing, missing, found];
  await mount();
  expect(answers.calls).toBe(1);
  expect(seen.some((b) => b.available)).toBe(false);

  for (const calls of [2, 3]) {
    await act(async () => {
      await vi.advanceTimersByTimeAsync(noAgentRecheck);
    });
    expect(answers.calls).toBe(calls);
  }
  await act(async () => {
    await vi.advanceTimersByTimeAsync(50);
  });
  expect(seen.find((b) => b.id === "claude")?.available).toBe(true);

  await act(async () => {
    await vi.advanceTimersByTimeAsync(noAgentRecheck * 5);
  });
  expect(answers.calls).toBe(3);
});

it("leaves a list with a usable agent alone", async () => {
  answers.list = [found];
  await mount();
  await act(async () => {
    await vi.advanceTimersByTimeAsync(noAgentRecheck * 5);
  });
  expect(answers.calls).toBe(1);
});
