import { describe, expect, it } from "vitest";
import { pauseOf, stripInvalidEdit } from "./pause";
import { identifyAgent, toBackend, toSession } from "../agents/model";

describe("pause", () => {
  const backends = [{ id: "claude", name: "Claude Code", available: true }];

  it("is absent while nothing runs", () => {
    expect(pauseOf([{ id: "s1", running: false }], backends)).toBeNull();
  });

  it("names one running backend by its display name", () => {
    const p = pauseOf([{ id: "s1", running: true, backend: "claude" }], backends)!;
    expect(p.text).toBe("Claude Code is designing. Wait for it to finish, or stop it to edit.");
    expect(p.note).toBe("Paused while Claude Code designs");
    expect(pauseOf([{ id: "s1", running: true, backend: "codex" }], backends)!.name).toBe("codex");
  });

  it("counts several agents", () => {
    const p = pauseOf([{ id: "a", running: true }, { id: "b", running: true }], backends)!;
    expect(p.text).toBe("2 agents are designing. Wait for them to finish, or stop them to edit.");
    expect(p.note).toBe("Paused while 2 agents design");
    expect(p.sessions).toEqual(["a", "b"]);
  });

  it("labels agents by backend, else Agent, and strips the edit prefix", () => {
    const sessions = [toSession({ id: "s1", backend: "claude" })];
    expect(identifyAgent("s1", sessions, backends.map(toBackend)).label).toBe("Claude Code");
    expect(identifyAgent("x", sessions, backends.map(toBackend)).label).toBe("Agent");
    expect(stripInvalidEdit("invalid edit: no such node")).toBe("no such node");
  });
});
