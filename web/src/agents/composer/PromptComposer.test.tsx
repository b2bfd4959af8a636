import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { act, useState } from "react";
import { useWorkspace } from "../../stores/workspace";
import { byLabel, click, render, settle, type Rendered } from "../../settings/testing";
import type { Backend } from "../model";
import { PromptComposer, type PromptComposerProps } from "./PromptComposer";
import type { SendRecord } from "./model";

const backends: Backend[] = [{ id: "claude", name: "Claude Code", available: true, models: [{ id: "opus", name: "Opus" }] }];
let shown: Rendered | null = null;
let sent: SendRecord[] = [];

beforeEach(() => {
  sent = [];
  useWorkspace.setState({ composing: {}, lastAgent: null });
});
afterEach(() => {
  shown?.unmount();
  shown = null;
  document.body.textContent = "";
});

const field = () => byLabel<HTMLTextAreaElement>("Design prompt");
async function type(text: string) {
  const setter = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value")!.set!;
  await act(async () => {
    setter.call(field(), text);
    field().dispatchEvent(new Event("input", { bubbles: true }));
  });
}

function mount(extra: Partial<PromptComposerProps> = {}) {
  return render(<PromptComposer composerKey="d1" backends={backends} onSend={(r) => sent.push(r)} {...extra} />);
}

describe("prompt composer", () => {
  it("sends a trimmed record on Enter, remembers the agent and clears the field", async () => {
    shown = await mount({ layer: { id: "f1", name: "Card", type: "frame" } });
    expect(document.body.textContent).toContain("The agent works on Card");
    await type("  Make it blue  ");
    expect(useWorkspace.getState().composing.d1?.prompt).toBe("  Make it blue  ");
    await act(async () => void field().dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true })));
    expect(sent).toHaveLength(1);
    expect(sent[0]).toMatchObject({ prompt: "Make it blue", agents: 1, variants: 1, strategy: "Side by Side", mode: "Layout", backend: "claude", model: "opus", layer: { id: "f1" } });
    expect(sent[0].agentModels).toBeUndefined();
    expect(useWorkspace.getState().lastAgent).toEqual({ backend: "claude", model: "opus" });
    expect(field().value).toBe("");
    expect(useWorkspace.getState().composing.d1).toBeUndefined();
  });

  it("without an available agent picks none, keeps the notice and never sends", async () => {
    const none: Backend[] = [
      { id: "codex", name: "Codex", available: false, models: [], defaultModel: "gpt-5" },
      { id: "claude", name: "Claude Code", available: false, models: [{ id: "opus", name: "Opus" }] },
    ];
    useWorkspace.setState({ lastAgent: { backend: "codex", model: "gpt-5" } });
    shown = await mount({ backends: none });
    await type("Make a landing page");
    const notice = document.querySelector('[role="status"]');
    expect(notice?.textContent).toContain("No agent program was found");
    expect(byLabel<HTMLButtonElement>("Send prompt").disabled).toBe(true);
    expect(byLabel<HTMLButtonElement>("Choose model, No agent").textContent).toBe("No agent");
    await act(async () => void field().dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true })));
    expect(sent).toEqual([]);
    expect(field().value).toBe("Make a landing page");

    // Once one is found, it is picked and the notice goes.
    shown.unmount();
    shown = await mount({ backends: [none[0], { ...none[1], available: true }] });
    expect(document.querySelector('[role="status"]')).toBeNull();
    expect(byLabel<HTMLButtonElement>("Send prompt").disabled).toBe(false);
    expect(byLabel("Choose model, Claude Code · Opus")).toBeTruthy();
  });

  it("shows Queue follow-up while running and Stop agent with an empty field", async () => {
    let stopped = 0;
    shown = await mount({ running: true, onStop: () => stopped++ });
    await click(byLabel("Stop agent"));
    expect(stopped).toBe(1);
    await type("next");
    expect(byLabel("Queue follow-up").title).toBe("Queue follow-up (Enter) · Shift+Enter for a new line");
  });

  it("takes a queued ask once, after a blank line, and settles it", async () => {
    const settled: string[] = [];
    let setAsk: (a: { key: string; prompt: string }) => void = () => {};
    function Host() {
      const [ask, set] = useState<{ key: string; prompt: string } | null>(null);
      setAsk = set;
      return <PromptComposer composerKey="d1" backends={backends} onSend={(r) => sent.push(r)} ask={ask} onSettleAsk={(k) => settled.push(k)} />;
    }
    shown = await render(<Host />);
    await type("Hello");
    const ask = { key: "a1", prompt: "Layout Variation please" };
    await act(async () => setAsk(ask));
    await act(async () => setAsk({ ...ask }));
    await settle();
    expect(field().value).toBe("Hello\n\nLayout Variation please");
    expect(settled).toEqual(["a1"]);
  });
});
