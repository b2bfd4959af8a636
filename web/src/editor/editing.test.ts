import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { QueryClient } from "@tanstack/react-query";
import { setFetch } from "../daemon/request";
import { Editing } from "./editing";
import type { Pause } from "./pause";
import type { Toasts } from "./toasts";

const pause: Pause = {
  name: "Claude Code", designing: "Claude Code is designing", backend: "claude", sessions: ["s1"],
  text: "Claude Code is designing. Wait for it to finish, or stop it to edit.", note: "Paused while Claude Code designs",
};

let requests: string[];
let bodies: unknown[];
let answer: () => Response;
let shown: string[];

function editing(): Editing {
  const toasts: Toasts = {
    show: (t) => void shown.push(t),
    warning: (t) => void shown.push(`warning: ${t}`),
    error: (t) => void shown.push(`error: ${t}`),
    success: (t) => void shown.push(`success: ${t}`),
  };
  return new Editing("0123456789ab", toasts, new QueryClient());
}

beforeEach(() => {
  requests = [];
  bodies = [];
  shown = [];
  answer = () => new Response("{}", { status: 200 });
  setFetch(async (url, init) => {
    requests.push(`${init?.method ?? "GET"} ${url}`);
    bodies.push(typeof init?.body === "string" ? JSON.parse(init.body) : init?.body);
    return answer();
  });
});

afterEach(() => setFetch(null));

describe("editing", () => {
  it("refuses edits, undo and redo with the pause text while agents design, and sends nothing", async () => {
    const e = editing();
    e.setAgents(pause, []);
    expect(e.pauseText).toBe(pause.text);
    expect(await e.editDocument([{ op: "delete", id: "x" }])).toBeUndefined();
    e.undo();
    e.redo();
    expect(shown).toEqual([pause.text, pause.text, pause.text]);
    expect(requests).toEqual([]);
  });

  it("sends edits to its page once the pause ends and shows the daemon's warnings", async () => {
    const e = editing();
    e.setAgents(pause, []);
    e.setAgents(null, []);
    e.pageId = "p1";
    answer = () => new Response(JSON.stringify({ ids: ["n1"], warnings: ["font missing"] }), { status: 200 });
    expect(await e.editDocument([{ op: "delete", id: "x" }])).toEqual({ ids: ["n1"], warnings: ["font missing"] });
    expect(requests).toEqual([expect.stringMatching(/^POST .*\/0123456789ab\/edit$/)]);
    expect(bodies).toEqual([{ ops: [{ op: "delete", id: "x" }], page: "p1" }]);
    expect(shown).toEqual(["warning: font missing"]);
  });

  it.each([
    ["an invalid edit without its prefix", "invalid edit: no such node", "error: no such node"],
    ["another failure as it is", "disk full", "error: disk full"],
  ])("shows %s", async (_, message, toast) => {
    const e = editing();
    answer = () => new Response(JSON.stringify({ error: message }), { status: 400 });
    expect(await e.editDocument([{ op: "delete", id: "x" }])).toBeUndefined();
    expect(shown).toEqual([toast]);
  });

  it("marks a failed save until a save succeeds", async () => {
    const e = editing();
    answer = () => new Response(JSON.stringify({ error: "read-only" }), { status: 500 });
    await e.save();
    expect(e.store.getState().saveFailedAt).not.toBeNull();
    expect(e.store.getState().saving).toBe(false);
    answer = () => new Response("{}", { status: 200 });
    await e.save();
    expect(e.store.getState().saveFailedAt).toBeNull();
    expect(shown).toEqual(["error: Could not save: read-only", "success: Saved"]);
  });
});
