// Waiting until a node's element shows in its frame again: after a text edit is committed the
// node's element stays hidden (or, for a new text, is not there yet) until the frame has the
// edit's render, and the edited text is kept in view until then.
import { findElement } from "../activity/motion";

export const shownBound = 5000;

// Visible: present and not hidden. `gone` also counts when the element may have been deleted.
export function isShown(el: Element | null, gone: boolean): boolean {
  if (!el) return gone;
  const view = el.ownerDocument.defaultView;
  return !view || view.getComputedStyle(el).visibility !== "hidden";
}

// Resolves on the first animation frame where the element is shown, or after `bound` ms.
export function untilShown(docId: string, nodeId: string, gone: boolean, bound = shownBound): Promise<void> {
  const start = performance.now();
  return new Promise((resolve) => {
    const check = () => {
      if (isShown(findElement(docId, nodeId)?.element ?? null, gone) || performance.now() - start > bound) resolve();
      else requestAnimationFrame(check);
    };
    check();
  });
}
