// The Slides tab: the page's top-level nodes; a click selects one and fits the view to it.
import { useMemo } from "react";
import { useCanvasView } from "../stores/canvasView";
import { useEditor, usePrimary } from "../editor/context";
import type { StateChild } from "../daemon/types";
import { toRect, type Rect } from "../geometry/viewport";
import { slidesOf } from "./slides";
import { TypeIcon } from "./icons";
import { useProjectPages } from "./context";

// Boxes of the page state's top-level nodes, else of the canvas renders.
function boxesOf(nodes: StateChild[], canvasBoxOf: (id: string) => Rect | undefined): (id: string) => Rect | undefined {
  const map = new Map<string, Rect>();
  for (const n of nodes) {
    const box = toRect(n.box);
    if (box) map.set(n.id, box);
  }
  return (id) => map.get(id) ?? canvasBoxOf(id);
}

export function SlidesTab({ search, nodes }: { search: string; nodes: StateChild[] }) {
  const env = useProjectPages();
  const page = useMemo(() => env.page?.children ?? [], [env.page?.children]);
  const editor = useEditor();
  const selected = usePrimary();
  const list = useMemo(() => slidesOf(page, boxesOf(nodes, editor.boxOf), search), [page, nodes, search, editor]);
  if (list.length === 0) {
    return <div className="tab-empty muted" role="status">{search.trim() ? "No matching frames." : "No frames in this file yet."}</div>;
  }
  const typeOf = (id: string) => String(page.find((n) => n && n.id === id)?.type ?? "node");
  return (
    <ul className="slides-list" aria-label="Slides">
      {list.map((s) => (
        <li key={s.id}>
          <button
            type="button"
            className={s.id === selected ? "slide-entry current" : "slide-entry"}
            aria-current={s.id === selected ? "true" : undefined}
            onClick={() => {
              editor.selection.select(s.id);
              if (s.box) useCanvasView.getState().fitTo(s.box);
            }}
          >
            <TypeIcon type={typeOf(s.id)} />
            <span className="slide-label">{s.label}</span>
            {s.size ? <span className="slide-size muted">{s.size}</span> : null}
          </button>
        </li>
      ))}
    </ul>
  );
}
