// The canvas hands the window's copy, cut and paste to the layer clipboard, outside text fields.
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DesignCanvas } from "./DesignCanvas";
import { EditorProvider } from "../editor/context";
import { testEditor } from "../editor/testEditor";
import type { ClipboardKind } from "../editor/clipboard";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
let host: HTMLDivElement;
let seen: ClipboardKind[];

beforeEach(async () => {
  seen = [];
  const editor = testEditor();
  editor.tree.set([]);
  vi.spyOn(editor.clipboard, "handle").mockImplementation((kind) => {
    seen.push(kind);
    return kind !== "cut";
  });
  host = document.createElement("div");
  document.body.appendChild(host);
  root = createRoot(host);
  await act(async () => {
    root.render(
      <QueryClientProvider client={new QueryClient()}>
        <EditorProvider editor={editor}>
          <DesignCanvas docId="0123456789ab" nodes={[]} pendings={[]} loaded pageId={null} />
        </EditorProvider>
      </QueryClientProvider>,
    );
  });
});

afterEach(async () => {
  await act(async () => root.unmount());
  host.remove();
});

const fire = (kind: ClipboardKind) => {
  const e = new Event(kind, { cancelable: true }) as ClipboardEvent;
  window.dispatchEvent(e);
  return e.defaultPrevented;
};

describe("clipboard hand-off", () => {
  it("offers copy, cut and paste and cancels the browser's action only when used", () => {
    expect([fire("copy"), fire("cut"), fire("paste")]).toEqual([true, false, true]);
    expect(seen).toEqual(["copy", "cut", "paste"]);
  });

  it("leaves text fields their own clipboard", () => {
    const input = document.createElement("input");
    document.body.appendChild(input);
    input.focus();
    expect(fire("copy")).toBe(false);
    expect(seen).toEqual([]);
    input.remove();
  });

  it("stops offering once the canvas is gone", async () => {
    await act(async () => root.unmount());
    fire("paste");
    expect(seen).toEqual([]);
    root = createRoot(host);
  });
});
