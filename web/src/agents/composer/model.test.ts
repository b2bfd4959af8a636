import { describe, expect, it } from "vitest";
import type { Backend } from "../model";
import { modelOptions, resolveAgent, slotChoices, withAsk } from "./model";

const claude: Backend = { id: "claude", name: "Claude Code", available: true, models: [{ id: "opus", name: "Opus" }, { id: "haiku", name: "Haiku" }] };
const codex: Backend = { id: "codex", name: "Codex", available: false, models: [], defaultModel: "gpt-5" };
const pi: Backend = { id: "pi", name: "Pi", available: true, models: [{ id: "m1", name: "M1" }], defaultModel: "m2" };
const all = [codex, claude, pi];

describe("backend and model", () => {
  it.each([
    ["nothing chosen: the first available backend and its first model", null, null, null, { backend: "claude", model: "opus" }],
    ["the last agent", null, { backend: "claude", model: "haiku" }, null, { backend: "claude", model: "haiku" }],
    ["a last model the backend no longer offers falls back", null, { backend: "claude", model: "gone" }, null, { backend: "claude", model: "opus" }],
    ["the last agent on an unavailable backend", null, { backend: "codex", model: "" }, null, { backend: "claude", model: "opus" }],
    ["a choice wins over the last agent", { backend: "pi", model: "m1" }, { backend: "claude", model: "haiku" }, null, { backend: "pi", model: "m1" }],
    ["a locked backend ignores the last agent", null, { backend: "claude", model: "haiku" }, { backend: "pi", model: "" }, { backend: "pi", model: "m2" }],
    ["a locked backend keeps its model in a follow-up", null, null, { backend: "claude", model: "haiku" }, { backend: "claude", model: "haiku" }],
    ["a choice on a locked backend", { backend: "claude", model: "opus" }, null, { backend: "claude", model: "haiku" }, { backend: "claude", model: "opus" }],
    ["a last model gone from a backend with a default", null, { backend: "pi", model: "gone" }, null, { backend: "pi", model: "m2" }],
  ])("%s", (_name, chosen, last, locked, want) => expect(resolveAgent(all, chosen, last, locked)).toEqual(want));

  it("picks no backend when none is available, whatever was chosen or used last", () => {
    const none = { backend: "", model: "" };
    expect(resolveAgent([codex], null, null, null)).toEqual(none);
    expect(resolveAgent([codex], { backend: "codex", model: "gpt-5" }, null, null)).toEqual(none);
    expect(resolveAgent([codex], null, { backend: "codex", model: "gpt-5" }, null)).toEqual(none);
    expect(resolveAgent([], null, null, null)).toEqual(none);
    // A follow-up stays with its conversation's backend.
    expect(resolveAgent([codex], null, null, { backend: "codex", model: "" })).toEqual({ backend: "codex", model: "gpt-5" });
  });

  it("offers the default model in front when the list misses it", () => {
    expect(modelOptions(pi).map((o) => o.value)).toEqual(["m2", "m1"]);
    expect(modelOptions(claude).map((o) => o.value)).toEqual(["opus", "haiku"]);
  });

  it("appends a queued ask after a blank line", () => {
    expect(withAsk("", "Do it")).toBe("Do it");
    expect(withAsk("Hello", "Do it")).toBe("Hello\n\nDo it");
  });

  it("lists per-slot models only when an added agent has its own", () => {
    const haiku = { backend: "claude", model: "haiku" };
    expect(slotChoices(1, [null, haiku])).toBeUndefined();
    expect(slotChoices(3, [])).toBeUndefined();
    expect(slotChoices(3, [null, null, null])).toBeUndefined();
    expect(slotChoices(2, [haiku, haiku, haiku])).toEqual([null, haiku]);
    expect(slotChoices(3, [null, null, haiku])).toEqual([null, null, haiku]);
  });
});
