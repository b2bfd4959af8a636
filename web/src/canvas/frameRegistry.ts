// The mounted frames, so that overlays can find an element of a node inside its frame document.
export interface FrameEntry {
  docId: string;
  document(): Document | null;
  origin(): { x: number; y: number };
}

export function escapeAttr(value: string): string {
  return value.replace(/["\\]/g, (c) => "\\" + c);
}

export class FrameRegistry {
  private frames = new Set<FrameEntry>();

  register(entry: FrameEntry): () => void {
    this.frames.add(entry);
    return () => {
      this.frames.delete(entry);
    };
  }

  find(docId: string, nodeId: string): { element: Element; frame: FrameEntry } | null {
    const selector = `[data-pid="${escapeAttr(nodeId)}"]`;
    for (const frame of this.frames) {
      if (frame.docId !== docId) continue;
      const doc = frame.document();
      if (!doc) continue;
      let element: Element | null | undefined;
      try {
        element = doc.querySelector(selector);
      } catch {
        // A selector engine that rejects the escaped id: compare the attribute directly.
        element = Array.from(doc.querySelectorAll("[data-pid]")).find((e) => e.getAttribute("data-pid") === nodeId);
      }
      if (element) return { element, frame };
    }
    return null;
  }
}

export const frameRegistry = new FrameRegistry();
