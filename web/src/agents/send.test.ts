import { describe, expect, it } from "vitest";
import type { SendRecord } from "./composer/model";
import { buildRequest } from "./send";

const base: SendRecord = {
  prompt: "Make it pop", agents: 1, strategy: "Side by Side", mode: "Layout", variants: 1, backend: "claude", model: "",
  attachments: [], layer: { id: "f1", name: "Card", type: "frame" }, selected: [{ id: "f2", name: "Hero", type: "frame" }],
};
const ctx = { activeSession: "s1", visible: ["f1"], page: "p1", claudeAutoApprove: true };

describe("agent request", () => {
  it("continues the active session with one agent and omits what is empty", async () => {
    expect(await buildRequest(base, ctx)).toEqual({
      sessionId: "s1", backend: "claude", prompt: "Make it pop", selection: { id: "f1", name: "Card", type: "frame" },
      selected: { id: "f2", name: "Hero", type: "frame" }, visible: ["f1"], page: "p1", autoApprove: true,
    });
    const codex = await buildRequest({ ...base, backend: "codex", model: "gpt", layer: null, selected: [] }, { ...ctx, visible: [], page: null });
    expect(codex).toEqual({ sessionId: "s1", backend: "codex", model: "gpt", prompt: "Make it pop" });
  });

  it("starts a fresh conversation for side-by-side agents and lists per-slot models", async () => {
    const r = await buildRequest({ ...base, agents: 3, agentModels: [null, { backend: "codex", model: "m" }, null] }, ctx);
    expect(r.sessionId).toBeUndefined();
    expect(r.agents).toEqual([{ backend: "claude", model: "" }, { backend: "codex", model: "m" }, {}]);
    expect(r).toMatchObject({ strategy: "Side by Side", variants: 1, mode: "Layout" });
    const split = await buildRequest({ ...base, agents: 2, strategy: "Split Work" }, ctx);
    expect(split).toMatchObject({ sessionId: "s1", agents: 2 });
  });

  it("sends attachments as base64", async () => {
    const r = await buildRequest({ ...base, attachments: [new File(["hi"], "a.txt", { type: "text/plain" })] }, ctx);
    expect(r.attachments).toEqual([{ name: "a.txt", mimeType: "text/plain", data: btoa("hi") }]);
  });
});
