import { describe, expect, it } from "vitest";
import { conversationsOf, fallbackBackends, identifyAgent, memberColor, membersOf, slotLabel, toSession, type Session } from "./model";

const s = (over: Partial<Session> & { id: string }): Session =>
  toSession({ backend: "claude", createdAt: "2026-01-01T00:00:00Z", ...over } as never);

describe("agent identity", () => {
  it("names and colours three side-by-side agents by slot", () => {
    const sessions = [
      s({ id: "a", groupId: "a", slot: 0, variant: 1, createdAt: "2026-01-01T00:00:01Z" }),
      s({ id: "b", groupId: "a", slot: 1, variant: 2, createdAt: "2026-01-01T00:00:02Z" }),
      s({ id: "c", groupId: "a", slot: 2, variant: 3, createdAt: "2026-01-01T00:00:03Z" }),
    ];
    const ids = ["a", "b", "c"].map((id) => identifyAgent(id, sessions, fallbackBackends));
    expect(ids.map((i) => i.label)).toEqual(["Claude Code · Graphite", "Claude Code · Charcoal", "Claude Code · Pastel"]);
    expect(ids.map((i) => i.color)).toEqual(["#E58A5F", "#9B87FF", "#6CA8FF"]);
    expect(new Set(ids.map((i) => i.color)).size).toBe(3);
  });

  it.each([
    ["external", "Agent", "#9B87FF"],
    ["not-a-session", "Agent", "#9B87FF"],
    ["solo", "Codex", "#3FC7A0"],
  ])("identifies %s as %s", (actor, label, color) => {
    const sessions = [s({ id: "solo", backend: "codex" })];
    expect(identifyAgent(actor, sessions, [])).toMatchObject({ label, color });
  });

  it("labels sub-agents by their position and reports running", () => {
    const sessions = [
      s({ id: "m", running: true }),
      s({ id: "k1", groupId: "m", parentId: "m", title: "Header", createdAt: "2026-01-01T00:00:05Z" }),
      s({ id: "k2", groupId: "m", parentId: "m", title: "Footer", createdAt: "2026-01-01T00:00:06Z" }),
    ];
    expect(identifyAgent("k2", sessions, fallbackBackends).label).toBe("Claude Code · Sub-agent 2");
    expect(identifyAgent("m", sessions, fallbackBackends)).toMatchObject({ label: "Claude Code · Graphite", running: true });
    const members = membersOf(sessions, "m");
    expect(members.map((m) => m.id)).toEqual(["m", "k1", "k2"]);
    expect(slotLabel(members[1], members)).toBe("Header");
  });

  it("adds the variant to a slot two main sessions share", () => {
    const sessions = [s({ id: "a", groupId: "g", slot: 0, variant: 1 }), s({ id: "b", groupId: "g", slot: 0, variant: 2 }), s({ id: "g", variant: 0 })];
    const members = membersOf(sessions, "g");
    expect(members.map((m) => slotLabel(m, members))).toEqual(["Graphite", "Graphite · V1", "Graphite · V2"]);
    expect(slotLabel(s({ id: "x", slot: 7 }), [])).toBe("Agent 8");
  });

  it("skips the backend's own colour in the member palette", () => {
    expect([1, 2, 3, 4, 5, 6, 7].map((n) => memberColor("codex", n))).toEqual([
      "#9B87FF", "#6CA8FF", "#F2C14E", "#F27FB2", "#E58A5F", "#7FD6E8", "#9B87FF",
    ]);
  });

  it("groups sessions into conversations titled by their root", () => {
    const sessions = [s({ id: "b", groupId: "a", title: "variant" }), s({ id: "a", title: "Landing page" }), s({ id: "z", title: "" })];
    expect(conversationsOf(sessions).map((c) => [c.id, c.title, c.members.length])).toEqual([
      ["a", "Landing page", 2],
      ["z", "New conversation", 1],
    ]);
  });
});
