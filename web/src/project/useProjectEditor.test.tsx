// The editors of the projects opened in one page hold their copies in the page's memory: layers
// copied in one project paste into another, and a page of its own sees none of them.
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { afterEach, describe, expect, it } from "vitest";
import type { EditOp } from "../daemon/types";
import { CopiesProvider } from "../editor/copies";
import type { CopyMemory } from "../editor/clipboard";
import type { Editor } from "../editor/Editor";
import { page } from "../editor/clipboardFixture";
import { mount, type Mounted } from "../properties/testDom";
import { useProjectEditor } from "./useProjectEditor";

let shown: Mounted | null = null;
afterEach(() => {
  shown?.unmount();
  shown = null;
});

// Nothing is asked of the daemon.
const qc = new QueryClient({ defaultOptions: { queries: { enabled: false } } });

function Project({ docId, opened }: { docId: string; opened: Map<string, Editor> }) {
  opened.set(docId, useProjectEditor(docId, qc, undefined, page()));
  return null;
}

// A clipboard event with data held in a map.
function event(type: string, data: Record<string, string> = {}) {
  const store = { ...data };
  const e = { type, clipboardData: { getData: (t: string) => store[t] ?? "", setData: (t: string, v: string) => void (store[t] = v), files: { length: 0 } } };
  return { e: e as unknown as ClipboardEvent, store };
}

describe("copies between projects", () => {
  it("a copy in one project of the page pastes into another, and not into another page's", async () => {
    const opened = new Map<string, Editor>();
    const pageCopies: CopyMemory = { held: null };
    const otherPage: CopyMemory = { held: null };
    shown = mount(
      <QueryClientProvider client={qc}>
        <CopiesProvider copies={pageCopies}>
          <Project docId="aaaaaaaaaaaa" opened={opened} />
          <Project docId="bbbbbbbbbbbb" opened={opened} />
        </CopiesProvider>
        <CopiesProvider copies={otherPage}>
          <Project docId="cccccccccccc" opened={opened} />
        </CopiesProvider>
      </QueryClientProvider>,
    );
    const [from, into, apart] = ["aaaaaaaaaaaa", "bbbbbbbbbbbb", "cccccccccccc"].map((id) => opened.get(id)!);
    const sent: EditOp[][] = [];
    Object.assign(into.editing, { editDocument: async (ops: EditOp[]) => { sent.push(ops); return { ids: [], warnings: null }; } });

    from.selection.select("r");
    const copy = event("copy");
    expect(from.clipboard.handle("copy", copy.e)).toBe(true);
    expect(apart.clipboard.hasLayers()).toBe(false);
    expect(into.clipboard.handle("paste", event("paste", { "text/plain": copy.store["text/plain"] }).e)).toBe(true);
    await Promise.resolve();
    expect(sent).toEqual([[{ op: "insert", parent: "document", node: { type: "rectangle", x: 10, y: 10, width: 20, height: 20 } }]]);
  });
});
