// The canvas hands the window's copy, cut and paste to the layer clipboard, outside text fields.
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { attachLayerClipboard, type ClipboardKind } from "./clipboard";
import { DesignCanvas } from "./DesignCanvas";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
let host: HTMLDivElement;
let seen: ClipboardKind[];

beforeEach(async () => {
  seen = [];
  attachLayerClipboard({
    hasLayers: () => true,
    handle: (kind) => {
      seen.push(kind);
      return kind !== "cut";
    },
  });
  host = document.createElement("div");
  document.body.appendChild(host);
  root = createRoot(host);
  await act(async () => {
    root.render(
      <QueryClientProvider client={new QueryClient()}>
        <DesignCanvas docId="0123456789ab" nodes={[]} pendings={[]} loaded tree={[]} />
      </QueryClientProvider>,
    );
  });
});

afterEach(async () => {
  await act(async () => root.unmount());
  host.remove();
  attachLayerClipboard(null);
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
