import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { act } from "react";
import { setFetch } from "../daemon/request";
import type { AgentEvent } from "../daemon/types";
import { useAgentEvents } from "../stores/agentEvents";
import { useDialogQueue } from "../stores/dialogQueue";
import { useWorkspace } from "../stores/workspace";
import { button, byLabel, click, pageText, queryButton, render, settle, type Rendered } from "../settings/testing";
import { AgentPanel } from "./AgentPanel";
import { EditorProvider } from "../editor/context";
import { testEditor } from "../editor/testEditor";
import { useFollowUpQueues } from "./followUpQueue";

// Streams opened by the panel; a test pushes events into them.
class FakeStream {
  static all: FakeStream[] = [];
  readyState = 1;
  onopen: ((e: Event) => unknown) | null = null;
  onmessage: ((e: MessageEvent) => unknown) | null = null;
  onerror: ((e: Event) => unknown) | null = null;
  closed = false;
  constructor(public url: string) {
    FakeStream.all.push(this);
  }
  close() {
    this.closed = true;
  }
  send(ev: AgentEvent) {
    this.onmessage?.({ data: JSON.stringify(ev) } as MessageEvent);
  }
}

interface Sent {
  method: string;
  path: string;
  body: unknown;
}

class FakeAgents {
  sent: Sent[] = [];
  sessions: Record<string, unknown>[] = [];
  failStart: string | null = null;
  handle = async (url: string, init?: RequestInit): Promise<Response> => {
    const method = init?.method ?? "GET";
    const body = init?.body ? JSON.parse(String(init.body)) : undefined;
    this.sent.push({ method, path: url, body });
    const json = (status: number, v: unknown) => new Response(JSON.stringify(v), { status, headers: { "Content-Type": "application/json" } });
    if (url === "/api/agents") return json(200, { backends: [{ id: "claude", name: "Claude Code", available: true, models: [] }] });
    if (url === "/api/documents/d1/agent/sessions" && method === "GET") return json(200, { sessions: this.sessions });
    if (url === "/api/documents/d1/agent/sessions" && method === "POST") {
      if (this.failStart) return json(409, { error: this.failStart });
      return json(202, { id: "s1", backend: "claude", running: true });
    }
    if (url.includes("/permissions/") || url.includes("/questions/") || url.endsWith("/run")) return json(200, {});
    return json(404, { error: "not found" });
  };
  posts(part: string) {
    return this.sent.filter((s) => s.method !== "GET" && s.path.includes(part));
  }
}

let fake: FakeAgents;
let shown: Rendered | null = null;
const realES = globalThis.EventSource;
let seq = 0;
const at = () => new Date(Date.UTC(2026, 0, 1, 0, 0, seq)).toISOString();
const ev = (type: string, more: Record<string, unknown> = {}): AgentEvent => ({ seq: ++seq, type, at: at(), ...more });

beforeEach(() => {
  seq = 0;
  fake = new FakeAgents();
  fake.sessions = [{ id: "s1", docId: "d1", backend: "claude", title: "Card", running: true }];
  setFetch(fake.handle);
  FakeStream.all = [];
  (globalThis as { EventSource: unknown }).EventSource = FakeStream;
  useAgentEvents.setState({ events: {}, active: {}, asks: {}, scroll: {} });
  useDialogQueue.setState({ queue: [] });
  useFollowUpQueues.setState({ queues: {} });
  useWorkspace.setState({ claudeAutoApprove: false, composing: {}, lastAgent: null });
});

afterEach(() => {
  shown?.unmount();
  shown = null;
  setFetch(null);
  (globalThis as { EventSource: unknown }).EventSource = realES;
  document.body.textContent = "";
});

async function mount() {
  shown = await render(
    <EditorProvider editor={testEditor()}>
      <AgentPanel docId="d1" docName="Shop" pages={[]} currentPage={null} nodes={[]} onReveal={() => undefined} />
    </EditorProvider>,
  );
}

async function push(...events: AgentEvent[]) {
  const stream = FakeStream.all.filter((s) => !s.closed).at(-1)!;
  await act(async () => {
    for (const e of events) stream.send(e);
    await new Promise((r) => setTimeout(r, 300));
  });
  await settle();
}

const textarea = () => byLabel<HTMLTextAreaElement>("Design prompt");
async function typePrompt(text: string) {
  const setter = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value")!.set!;
  await act(async () => {
    setter.call(textarea(), text);
    textarea().dispatchEvent(new Event("input", { bubbles: true }));
  });
}

describe("agent panel", () => {
  it("answers a permission request with Allow, Deny or Switch to Auto", async () => {
    await mount();
    await push(ev("prompt", { text: "Build" }), ev("permission", { itemId: "p1", permission: { tool: "Bash", input: { command: "ls -la" } } }));
    expect(pageText()).toContain("The agent wants to use Bash ls -la");
    expect(pageText()).toContain("Waiting for your answer");
    await click(button("Switch to Auto"));
    expect(fake.posts("/permissions/")).toEqual([{ method: "POST", path: "/api/agent/sessions/s1/permissions/p1", body: { decision: "auto" } }]);
    expect(useWorkspace.getState().claudeAutoApprove).toBe(true);
    await push(ev("permission", { itemId: "p1", status: "allowed", permission: { tool: "Bash", input: { command: "ls -la" }, auto: true } }));
    expect(pageText()).toContain("Allowed Bash ls -la · switched to auto");
    await push(ev("permission", { itemId: "p2", permission: { tool: "Write", input: { file_path: "/tmp/x" } } }));
    expect(queryButton("Switch to Auto")).toBeNull();
    await click(button("Deny"));
    expect(fake.posts("/permissions/").at(-1)!.body).toEqual({ decision: "deny" });
  });

  it("keeps Submit off until every question has an answer, and can skip", async () => {
    await mount();
    const questions = {
      questions: [
        { question: "Which palette?", header: "Palette", options: [{ label: "Warm", description: "reds" }, { label: "Cool" }] },
        { question: "Which pages?", header: "Pages", options: [{ label: "Home" }, { label: "About" }], multiSelect: true },
      ],
    };
    await push(ev("prompt", { text: "Build" }), ev("question", { itemId: "q-1", question: questions }));
    expect(pageText()).toContain("The agent has questions");
    const submit = button("Submit");
    expect(submit.disabled).toBe(true);
    await click(document.querySelector('input[type=radio][name="q-Which palette?"]'));
    const otherBoxes = [...document.querySelectorAll<HTMLInputElement>('input[name="q-Which pages?"]')];
    await click(otherBoxes.at(-1));
    expect(button("Submit").disabled).toBe(true);
    const other = byLabel<HTMLInputElement>("Other answer to: Which pages?");
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
    await act(async () => {
      setter.call(other, "Contact");
      other.dispatchEvent(new Event("input", { bubbles: true }));
    });
    await click(otherBoxes[0]);
    expect(button("Submit").disabled).toBe(false);
    await click(button("Submit"));
    expect(fake.posts("/questions/")).toEqual([
      { method: "POST", path: "/api/agent/sessions/s1/questions/q-1", body: { answers: { "Which palette?": "Warm", "Which pages?": "Home, Contact" } } },
    ]);
    await push(ev("question", { itemId: "q-1", status: "answered", question: { ...questions, answers: { "Which palette?": "Warm", "Which pages?": "Home, Contact" } } }));
    expect(pageText()).toContain("AnsweredWhich palette?Warm");
    await push(ev("question", { itemId: "q-2", question: { questions: [questions.questions[0]] } }));
    await click(button("Skip"));
    expect(fake.posts("/questions/").at(-1)).toMatchObject({ path: "/api/agent/sessions/s1/questions/q-2", body: { skipped: true } });
  });

  it("queues a prompt while running and sends it once after the end", async () => {
    await mount();
    await push(ev("prompt", { text: "First" }), ev("text", { text: "On it" }));
    await typePrompt("Make the header blue");
    await click(byLabel("Queue follow-up"));
    expect(fake.posts("/agent/sessions")).toEqual([]);
    expect(byLabel("Queued follow-ups").textContent).toContain("Make the header blue");
    fake.sessions = [{ ...fake.sessions[0], running: false }];
    await push(ev("ended", { status: "completed" }));
    await settle();
    const starts = fake.posts("/agent/sessions");
    expect(starts).toHaveLength(1);
    expect(starts[0].body).toMatchObject({ sessionId: "s1", backend: "claude", prompt: "Make the header blue" });
    expect(document.querySelector('[aria-label="Queued follow-ups"]')).toBeNull();
  });

  it("puts a failed follow-up back and stops sending by itself", async () => {
    fake.failStart = "too many agents are running; stop one first";
    await mount();
    await push(ev("prompt", { text: "First" }));
    await typePrompt("Next");
    await click(byLabel("Queue follow-up"));
    fake.sessions = [{ ...fake.sessions[0], running: false }];
    await push(ev("ended"));
    await settle();
    await settle();
    expect(fake.posts("/agent/sessions")).toHaveLength(1);
    expect(useDialogQueue.getState().queue.map((d) => [d.title, d.message])).toEqual([
      ["The agent could not start", "too many agents are running; stop one first"],
    ]);
    expect(byLabel("Queued follow-ups").textContent).toContain("Next");
  });

  it("reopens the stream when a seq is skipped, and shows each item once", async () => {
    await mount();
    const first = FakeStream.all.length;
    await push(ev("prompt", { text: "Go" }), ev("text", { itemId: "a", text: "alpha" }));
    seq++;
    await push(ev("text", { itemId: "c", text: "gamma" }));
    expect(FakeStream.all.length).toBe(first + 1);
    expect(FakeStream.all[first - 1].closed).toBe(true);
    await push({ seq: 1, type: "prompt", text: "Go" }, { seq: 2, type: "text", itemId: "a", text: "alpha" }, { seq: 3, type: "text", itemId: "b", text: "beta" }, { seq: 4, type: "text", itemId: "c", text: "gamma" });
    expect(FakeStream.all.length).toBe(first + 1);
    const text = byLabel("Design prompt").closest("[data-testid=agent-panel]")!.textContent!;
    expect(text.match(/alpha/g)).toHaveLength(1);
    expect(text).toContain("beta");
  });

  it("reopens the stream once when the session is idle but its last turn never ended", async () => {
    fake.sessions = [{ ...fake.sessions[0], running: false }];
    await mount();
    const first = FakeStream.all.length;
    await push(ev("prompt", { text: "Go" }), ev("text", { text: "partial" }));
    expect(FakeStream.all.length).toBe(first + 1);
    await push({ seq: 1, type: "prompt", text: "Go" }, { seq: 2, type: "text", text: "partial" }, ev("ended"));
    expect(FakeStream.all.length).toBe(first + 1);
    expect(pageText()).toContain("Finished in");
  });

  it("shows the footer of an ended turn with duration and tokens", async () => {
    fake.sessions = [{ ...fake.sessions[0], running: false }];
    await mount();
    await push(
      ev("prompt", { text: "Go" }),
      ev("usage", { usage: { inputTokens: 3000, cachedInputTokens: 1000, outputTokens: 500 } }),
      { seq: 3, type: "ended", at: new Date(Date.UTC(2026, 0, 1, 0, 1, 2)).toISOString() },
    );
    expect(pageText()).toContain("Finished in 1m 1s · 2.5k tokens");
    expect(queryButton("Stop agent")).toBeNull();
  });
});

describe("the run from a Home draft", () => {
  const draft = { prompt: "A bakery site", backend: "claude", model: "" };

  it("starts one run in a new conversation even when the view is mounted twice, then drops the draft", async () => {
    useWorkspace.setState({ drafts: { d1: draft }, draftFiles: { d1: [] } });
    const panel = <AgentPanel docId="d1" docName="Shop" pages={[]} currentPage={null} nodes={[]} onReveal={() => undefined} />;
    shown = await render(
      <EditorProvider editor={testEditor()}>
        {panel}
        {panel}
      </EditorProvider>,
    );
    await settle();
    const starts = fake.posts("/agent/sessions");
    expect(starts).toHaveLength(1);
    expect(starts[0].body).toEqual({ backend: "claude", prompt: "A bakery site" });
    expect(useWorkspace.getState().drafts.d1).toBeUndefined();
  });

  it("keeps a failed start's prompt in the composer and never sends it again on its own", async () => {
    fake.failStart = "busy";
    useWorkspace.setState({ drafts: { d1: draft }, draftFiles: { d1: [] } });
    await mount();
    await settle();
    expect(fake.posts("/agent/sessions")).toHaveLength(1);
    expect(useDialogQueue.getState().queue.map((d) => [d.title, d.message])).toEqual([["The agent could not start", "busy"]]);
    expect(useWorkspace.getState().drafts.d1).toMatchObject({ prompt: "A bakery site", held: true });
    expect(textarea().value).toBe("A bakery site");
    // A reload: the composing text is gone from memory, the held draft still fills the composer.
    shown?.unmount();
    useWorkspace.setState({ composing: {} });
    await mount();
    await settle();
    expect(fake.posts("/agent/sessions")).toHaveLength(1);
    expect(textarea().value).toBe("A bakery site");
    // Sending it from the composer replaces the held draft.
    fake.failStart = null;
    await act(async () => void textarea().dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true })));
    await settle();
    expect(fake.posts("/agent/sessions")).toHaveLength(2);
    expect(useWorkspace.getState().drafts.d1).toBeUndefined();
  });
});
