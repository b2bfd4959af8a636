import { describe, expect, it } from "vitest";
import type { AgentEvent } from "../daemon/types";
import { buildTurns, designedIds, safeImage, stepsOf, toolLabel, toTool, waitsForUser } from "./turns";

let seq = 0;
const ev = (type: string, more: Record<string, unknown> = {}): AgentEvent => ({ seq: ++seq, type, at: `2026-01-01T00:00:${String(seq).padStart(2, "0")}Z`, ...more });
const tool = (name: string, status: string, more: Record<string, unknown> = {}) => ({ kind: "mcp", server: "vantle", name, status, ...more });

describe("turns from recorded events", () => {
  it("builds items, replaces by itemId, drops a successful ask-user call and keeps unchanged turns", () => {
    seq = 0;
    const events = [
      ev("prompt", { text: "Make a card", images: ["/a.png"], files: ["/notes.md"], selection: { id: "f1", name: "Card", type: "frame" } }),
      ev("started"),
      ev("text", { itemId: "m:0", text: "Working" }),
      ev("tool", { itemId: "t1", tool: tool("execute", "running") }),
      ev("tool", { itemId: "ask", tool: tool("ask_user", "running") }),
      ev("tool", { itemId: "t1", tool: tool("execute", "completed", { output: '{"names":{"Card":"n1"}}' }) }),
      ev("tool", { itemId: "ask2", tool: { kind: "other", name: "AskUserQuestion", status: "failed" } }),
      ev("text", { error: "rate limited" }),
      ev("usage", { usage: { inputTokens: 10, outputTokens: 5 } }),
      ev("ended", { status: "" }),
    ];
    const turns = buildTurns(events);
    expect(turns).toHaveLength(1);
    const t = turns[0];
    expect(t).toMatchObject({ prompt: "Make a card", images: 1, files: ["/notes.md"], selection: { id: "f1" }, lastSeq: 10 });
    expect(t.items.map((i) => i.kind)).toEqual(["text", "tool", "tool", "error"]);
    expect(t.items[1]).toMatchObject({ key: "t1", tool: { status: "completed" } });
    expect(t.items[2]).toMatchObject({ key: "ask2" });
    expect(t.end).toEqual({ status: "completed", error: "", at: events[9].at });
    expect(designedIds(t)).toEqual(["n1"]);

    const more = [...events, ev("prompt", { text: "Again" }), ev("text", { text: "ok" })];
    const again = buildTurns(more, turns);
    expect(again[0]).toBe(turns[0]);
    expect(again[1].items).toHaveLength(1);
    const grown = buildTurns([...more, ev("text", { text: "more" })], again);
    expect(grown[0]).toBe(turns[0]);
    expect(grown[1]).not.toBe(again[1]);
  });

  it("keeps questions with options, drops malformed ones, and waits while one is pending", () => {
    seq = 0;
    const q = { questions: [{ question: "Colour?", header: "Palette", options: [{ label: "Warm" }], multiSelect: false }] };
    const turns = buildTurns([
      ev("prompt", { text: "x" }),
      ev("question", { itemId: "q-1", question: q }),
      ev("question", { itemId: "q-2", question: { questions: [{ question: "No options", options: [] }] } }),
      ev("permission", { itemId: "p-1", permission: { tool: "Bash", input: { command: "ls" } } }),
    ]);
    expect(turns[0].items.map((i) => [i.kind, i.key, "status" in i ? i.status : ""])).toEqual([
      ["question", "q-1", "pending"],
      ["permission", "p-1", "pending"],
    ]);
    expect(waitsForUser(turns[0])).toBe(true);
  });

  it.each([
    [tool("execute", "running"), "Designing…"],
    [tool("execute", "completed"), "Designed"],
    [tool("get_style", "completed"), "Chose a style"],
    [{ kind: "command", name: "ls", status: "running" }, "Running a command…"],
    [{ kind: "web_search", name: "q", status: "completed" }, "Searched the web"],
    [{ kind: "other", name: "Read", status: "completed" }, "Used Read"],
  ])("labels %j as %s", (t, label) => expect(toolLabel(toTool(t))).toBe(label));

  it("folds consecutive finished calls of one label into a step", () => {
    seq = 0;
    const [t] = buildTurns([
      ev("prompt", { text: "x" }),
      ev("tool", { tool: tool("execute", "completed") }),
      ev("tool", { tool: tool("execute", "completed") }),
      ev("tool", { tool: tool("execute", "failed") }),
      ev("tool", { tool: tool("execute", "completed") }),
    ]);
    expect(stepsOf(t.items).map((s) => (s.kind === "group" ? `${s.label}×${s.tools.length}` : s.item.kind))).toEqual([
      "Designed×2",
      "tool",
      "Designed×1",
    ]);
  });

  it.each([
    ["data:image/png;base64,iVBORw0KGgo=", true],
    ["data:image/webp;base64,UklGR", true],
    ["data:image/svg+xml;base64,PHN2Zz4=", false],
    ["http://127.0.0.1:9/x.png", false],
    ["javascript:alert(1)", false],
  ])("shows %s as a picture: %s", (src, ok) => expect(safeImage(src) !== null).toBe(ok));
});
