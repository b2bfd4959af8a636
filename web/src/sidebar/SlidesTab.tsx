// The Slides tab: the page's top-level nodes; a click selects one and fits the view to it.
import { useMemo } from "react";
import { useCanvasView } from "../stores/canvasView";
import { canvasGeometry } from "../canvas/geometry";
import type { StateChild } from "../daemon/types";
import { toRect, type Rect } from "../canvas/viewport";
import { slidesOf } from "./slides";
import { TypeIcon } from "./icons";
import { useSidebarEnv } from "./context";

// Boxes of the page state's top-level nodes, else of the canvas renders.
function boxesOf(nodes: StateChild[]): (id: string) => Rect | undefined {
  const map = new Map<string, Rect>();
  for (const n of nodes) {
    const box = toRect(n.box);
    if (box) map.set(n.id, box);
  }
  return (id) => map.get(id) ?? canvasGeometry.current?.boxOf(id);
}

export function SlidesTab({ search, nodes }: { search: string; nodes: StateChild[] }) {
  const env = useSidebarEnv();
  const page = env.page?.children ?? [];
  const selected = useCanvasView((s) => s.selectedId);
  const list = useMemo(() => slidesOf(page, boxesOf(nodes), search), [page, nodes, search]);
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
              const st = useCanvasView.getState();
              st.select(s.id);
              if (s.box) st.fitTo(s.box);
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
