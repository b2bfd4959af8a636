// The canvas in comment mode: it carries the mark, and the comment tool takes the main button's
// press, release, click and double-click before anything in or past the canvas sees them, even a
// button on the canvas; outside comment mode they go on, the press closing the open thread.
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DesignCanvas } from "./DesignCanvas";
import { EditorProvider } from "../editor/context";
import { testEditor } from "../editor/testEditor";
import { useCanvasView } from "../stores/canvasView";
import { useCommentsUi } from "../stores/commentsUi";

const stopped = vi.hoisted(() => [] as string[]);
vi.mock("../daemon/api", async (original) => ({
  ...(await original<typeof import("../daemon/api")>()),
  cancelPending: async (_docId: string, pendingId: string) => void stopped.push(pendingId),
}));

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
let host: HTMLDivElement;
// The events that went past the canvas to the document.
let passed: string[];
const types = ["pointerdown", "pointerup", "click", "dblclick"];
const record = (e: Event) => void passed.push(e.type);

beforeEach(async () => {
  passed = [];
  stopped.length = 0;
  useCanvasView.getState().reset();
  useCommentsUi.getState().reset();
  for (const t of types) document.addEventListener(t, record);
  const editor = testEditor();
  editor.tree.set([]);
  host = document.createElement("div");
  document.body.appendChild(host);
  root = createRoot(host);
  // A frame being generated, whose overlay has a "Stop generating" button.
  const nodes = [{ id: "n1", type: "frame", box: { x: 0, y: 0, w: 300, h: 200 } }];
  const pendings = [{ id: "g1", kind: "design", nodeId: "n1", status: "pending" }];
  await act(async () => {
    root.render(
      <QueryClientProvider client={new QueryClient()}>
        <EditorProvider editor={editor}>
          <DesignCanvas docId="0123456789ab" nodes={nodes} pendings={pendings} loaded pageId="p1" />
        </EditorProvider>
      </QueryClientProvider>,
    );
  });
});

afterEach(async () => {
  for (const t of types) document.removeEventListener(t, record);
  await act(async () => root.unmount());
  host.remove();
  useCommentsUi.getState().reset();
});

const canvas = () => host.querySelector<HTMLElement>('[data-testid="canvas"]')!;
const targets = {
  overlay: () => canvas().querySelector(".canvas-overlay")!,
  stop: () => [...canvas().querySelectorAll("button")].find((b) => b.textContent?.includes("Stop generating"))!,
};

// A click of the main button at (30, 40) of the canvas, and a double-click.
function clickOn(el: Element) {
  const at = { bubbles: true, cancelable: true, button: 0, clientX: 30, clientY: 40 };
  act(() => {
    el.dispatchEvent(new PointerEvent("pointerdown", { ...at, pointerId: 1 }));
    el.dispatchEvent(new PointerEvent("pointerup", { ...at, pointerId: 1 }));
    el.dispatchEvent(new MouseEvent("click", at));
    el.dispatchEvent(new MouseEvent("dblclick", at));
  });
}

const drafted = { anchor: { page: "p1", x: 30, y: 40 }, at: { x: 30, y: 40 } };

describe("comment mode on the canvas", () => {
  it.each([
    { name: "the canvas", on: "overlay" as const },
    { name: "a button on the canvas", on: "stop" as const },
  ])("a click on $name drafts a comment, and nothing else sees it", ({ on }) => {
    act(() => useCommentsUi.getState().setCommenting(true));
    expect(canvas().hasAttribute("data-commenting")).toBe(true);
    clickOn(targets[on]());
    expect(useCommentsUi.getState().draft).toEqual(drafted);
    expect(passed).toEqual([]);
    expect(stopped).toEqual([]);
  });

  it.each([
    { name: "the canvas", on: "overlay" as const, stops: [] },
    { name: "a button on the canvas", on: "stop" as const, stops: ["g1"] },
  ])("outside comment mode a click on $name closes the open thread and does what it does", ({ on, stops }) => {
    act(() => useCommentsUi.getState().open("t1"));
    expect(canvas().hasAttribute("data-commenting")).toBe(false);
    clickOn(targets[on]());
    expect(useCommentsUi.getState().openId).toBeNull();
    expect(useCommentsUi.getState().draft).toBeNull();
    expect(passed).toEqual(expect.arrayContaining(["pointerup", "click", "dblclick"]));
    expect(stopped).toEqual(stops);
  });
});
