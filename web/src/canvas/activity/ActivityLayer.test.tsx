// The activity layer over the canvas: a batch from the feed becomes flashes and an agent cursor
// with its label; a document's pen becomes the pen cursor; leaving the document drops its batches.
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { keys } from "../../daemon/cache";
import { useChangeFeed } from "../../stores/changeFeed";
import type { Rect } from "../../geometry/viewport";
import { ActivityLayer } from "./ActivityLayer";

vi.mock("../../daemon/agents", () => ({
  listSessions: async () => ({ sessions: [{ id: "s1", running: true }, { id: "s2", backend: "claude", running: true }] }),
  listBackends: async () => ({ backends: [] }),
}));

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const boxes = new Map<string, Rect>([
  ["a", { x: 10, y: 20, width: 100, height: 50 }],
  ["b", { x: 200, y: 20, width: 100, height: 50 }],
]);

let root: Root;
let host: HTMLDivElement;

function mount(docId: string) {
  const qc = new QueryClient();
  act(() =>
    root.render(
      <QueryClientProvider client={qc}>
        <ActivityLayer docId={docId} viewport={{ x: 5, y: 7, zoom: 2 }} boxOf={(id) => boxes.get(id)} />
      </QueryClientProvider>,
    ),
  );
  return qc;
}

beforeEach(() => {
  useChangeFeed.setState({ batches: [], pen: null });
  host = document.createElement("div");
  document.body.appendChild(host);
  root = createRoot(host);
});

afterEach(() => {
  act(() => root.unmount());
  host.remove();
});

describe("ActivityLayer", () => {
  it("flashes a viewed batch's nodes in hold style at their screen boxes and shows the agent's cursor", async () => {
    mount("doc1");
    act(() => useChangeFeed.getState().push("doc1", [{ id: "a", kind: "viewed" }, { id: "b", kind: "viewed" }], "s1"));
    await act(async () => {});
    const flashes = Array.from(host.querySelectorAll<HTMLElement>('[data-testid="reveal-flash"]'));
    expect(flashes.map((f) => f.getAttribute("data-node-id"))).toEqual(["a"]);
    expect(flashes[0].classList.contains("hold")).toBe(true);
    // Screen box (25, 47, 200 × 100) with 2.5 × zoom around it.
    expect([flashes[0].style.left, flashes[0].style.top, flashes[0].style.width, flashes[0].style.height]).toEqual(["20px", "42px", "210px", "110px"]);
    const cursor = host.querySelector('[data-testid="agent-cursor"]')!;
    expect(cursor.getAttribute("aria-label")).toBe("Agent is editing");
    expect(useChangeFeed.getState().batches).toEqual([]);
  });

  it.each([
    ["a session of the document by its backend", "s2", "Claude Code", "#E58A5F"],
    ["an outside change", "external", "Agent", "#9B87FF"],
    ["an actor that is no session of the document", "gone", "Agent", "#9B87FF"],
  ])("names and colours %s", async (_, actor, label, color) => {
    // A document of its own: no earlier batch keeps it busy.
    const docId = `named-${actor}`;
    const qc = mount(docId);
    // The sessions are read before the batch arrives.
    await vi.waitFor(() => expect(qc.getQueryData(keys.sessions(docId))).toBeDefined());
    await act(async () => {});
    act(() => useChangeFeed.getState().push(docId, [{ id: "a", kind: "viewed" }], actor));
    await act(async () => {});
    const cursor = host.querySelector<HTMLElement>('[data-testid="agent-cursor"]')!;
    expect(cursor.getAttribute("aria-label")).toBe(`${label} is editing`);
    expect(cursor.getAttribute("data-color")).toBe(color);
    const flash = host.querySelector<HTMLElement>('[data-testid="reveal-flash"]')!;
    expect(flash.style.outlineColor.toUpperCase()).toBe(`${color}FF`);
  });

  it("shows the document's pen as a labelled pen cursor, and no other document's", () => {
    mount("doc1");
    act(() => useChangeFeed.getState().setPen({ docId: "doc2", point: { x: 1, y: 1 }, color: "#E58A5F", label: "Codex" }));
    expect(host.querySelector('[data-testid="pen-cursor"]')).toBeNull();
    act(() => useChangeFeed.getState().setPen({ docId: "doc1", point: { x: 1, y: 1 }, color: "#E58A5F", label: "Codex" }));
    const pen = host.querySelector<HTMLElement>('[data-testid="pen-cursor"]')!;
    expect(pen.getAttribute("aria-label")).toBe("Codex is drawing");
    const chip = pen.querySelector<HTMLElement>(".agent-chip")!;
    expect([chip.style.background, chip.style.color].map((c) => c.toUpperCase())).toEqual(["#E58A5F", "#131316"]);
  });

  it("drops the document's batches and the pen when it leaves the document", () => {
    mount("doc1");
    act(() => {
      useChangeFeed.getState().push("doc1", [{ id: "late", kind: "added" }], "s1");
      useChangeFeed.getState().push("doc2", [{ id: "x", kind: "added" }], "s1");
      useChangeFeed.getState().setPen({ docId: "doc1", point: { x: 1, y: 1 }, color: "#fff", label: "Drawing" });
    });
    expect(useChangeFeed.getState().batches.map((b) => b.docId)).toEqual(["doc1", "doc2"]); // waiting for its box
    mount("doc3");
    expect(useChangeFeed.getState().batches.map((b) => b.docId)).toEqual(["doc2"]);
    expect(useChangeFeed.getState().pen).toBeNull();
  });
});
