import { describe, expect, it } from "vitest";
import type { SkillEntry } from "../../daemon/types";
import { canSend, sendRecordOf, type Composed } from "./send";

const skill = (id: string): SkillEntry => ({ id, name: id, description: "", source: "user" });
const base: Composed = {
  prompt: "  Make it blue \n",
  agents: 1,
  strategy: "Side by Side",
  mode: "Layout",
  variants: 1,
  agent: { backend: "claude", model: "opus" },
  slots: [],
  attachments: [],
  mention: null,
  selected: [],
  style: null,
  skills: [],
};

describe("composer send", () => {
  it.each([
    ["text", "Go", 0, 0, true],
    ["blank text alone", "  \n", 0, 0, false],
    ["blank text with a skill", " ", 1, 0, true],
    ["text while an attachment is prepared", "Go", 0, 1, false],
    ["a skill while an attachment is prepared", "", 2, 1, false],
  ])("%s", (_, prompt, skills, preparing, ok) => {
    expect(canSend(prompt, skills, preparing)).toBe(ok);
  });

  it("never sends without an agent to run the prompt", () => {
    expect(canSend("Go", 0, 0, false)).toBe(false);
    expect(canSend("", 1, 0, false)).toBe(false);
  });

  it("sends the trimmed prompt and leaves out what is not set", () => {
    const r = sendRecordOf(base);
    expect(r).toEqual({
      prompt: "Make it blue", agents: 1, strategy: "Side by Side", mode: "Layout", variants: 1,
      backend: "claude", model: "opus", attachments: [], layer: null, selected: [],
    });
    expect("style" in r || "skills" in r || "agentModels" in r).toBe(false);
  });

  it("adds per-slot models, the style's name and the skills' ids", () => {
    const r = sendRecordOf({
      ...base,
      agents: 2,
      slots: [null, { backend: "codex", model: "gpt-5" }, { backend: "pi", model: "m1" }],
      style: { name: "Swiss Precision", identity: "", kind: "Websites" },
      skills: [skill("brand"), skill("grid")],
    });
    expect(r.agentModels).toEqual([null, { backend: "codex", model: "gpt-5" }]);
    expect(r.style).toBe("Swiss Precision");
    expect(r.skills).toEqual(["brand", "grid"]);
  });
});
