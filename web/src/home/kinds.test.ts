// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import type { SendRecord } from "../agents/composer/model";
import { kindTitle, projectKinds, withGuide } from "./kinds";
import { draftOf } from "./HomeComposer";

const record: SendRecord = {
  prompt: "A bakery", agents: 1, strategy: "Side by Side", mode: "Layout", variants: 1, backend: "claude", model: "opus",
  attachments: [], layer: null, selected: [],
};

describe("Home kinds", () => {
  it("appends the kind's guide after a blank line, or sends the prompt as it is", () => {
    expect(withGuide("  A deck  ", "slides")).toMatch(/^A deck\n\nCreation guide — Slides: Read guide\/slides\.md and guide\/composition\.md first\. /);
    expect(withGuide(" A thing ", "other")).toBe("A thing");
    expect(projectKinds.map(kindTitle)).toEqual([
      "Adds a landing page guide under your prompt",
      "Adds a mobile app guide under your prompt",
      "Adds a web app guide under your prompt",
      "Adds a slides guide under your prompt",
      "Adds a dashboard guide under your prompt",
      "Sends your prompt as it is",
    ]);
  });

  it("keeps the parallel settings in the draft only for several agents or variants", () => {
    expect(draftOf({ ...record, style: "Raw Grid", skills: ["s1"] }, "other")).toEqual({ prompt: "A bakery", backend: "claude", model: "opus", style: "Raw Grid", skills: ["s1"] });
    const slots = [null, { backend: "codex", model: "gpt" }];
    expect(draftOf({ ...record, agents: 2, agentModels: slots, strategy: "Split Work" }, "other")).toEqual({
      prompt: "A bakery", backend: "claude", model: "opus", agents: 2, agentModels: slots, strategy: "Split Work", variants: 1, mode: "Layout",
    });
    expect(draftOf({ ...record, variants: 3, mode: "Style" }, "other")).toMatchObject({ agents: 1, variants: 3, mode: "Style" });
  });
});
