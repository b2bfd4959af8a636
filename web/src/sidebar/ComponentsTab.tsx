// The Components tab: the document's components; a click places an instance in the middle of the
// view, a drag places it where it is released over the canvas, and "Select <name>" selects the
// component itself. While editing is paused a click selects the component instead.
import { useMemo, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import type { Point } from "../geometry/viewport";
import { componentsOf, filterComponents, placeInstanceOps, type ComponentEntry } from "./components";
import { SelectMark, TypeIcon } from "./icons";
import { useProjectPages } from "./context";
import { useEditor } from "../editor/context";
import type { Editor } from "../editor/Editor";

const dragThreshold = 4;

interface Ghost {
  label: string;
  x: number;
  y: number;
}

// Whether a point of the page lies over the canvas.
function overCanvas(editor: Editor, x: number, y: number): boolean {
  const el = editor.geometry.element;
  if (!el) return false;
  const r = el.getBoundingClientRect();
  return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

export function ComponentsTab({ search }: { search: string }) {
  const env = useProjectPages();
  const editor = useEditor();
  const all = useMemo(() => componentsOf(env.root), [env.root]);
  const list = useMemo(() => filterComponents(all, search), [all, search]);
  const [ghost, setGhost] = useState<Ghost | null>(null);
  const suppressClick = useRef(false);

  const place = async (c: ComponentEntry, at: Point) => {
    const ops = placeInstanceOps(editor, c, at);
    const res = await editor.edit(ops);
    const id = res?.ids?.[0];
    if (id) editor.selection.select(id);
  };

  const onClick = (c: ComponentEntry) => {
    if (suppressClick.current) return;
    if (editor.pauseText !== null) return env.reveal(c.id);
    void place(c, editor.geometry.viewCentre());
  };

  const onPointerDown = (e: ReactPointerEvent<HTMLButtonElement>, c: ComponentEntry) => {
    if (e.button !== 0) return;
    // Captured, so the pointer keeps reporting over the canvas's frames.
    try {
      e.currentTarget.setPointerCapture(e.pointerId);
    } catch {
      // A pointer the page does not know any more cannot be captured.
    }
    const start = { x: e.clientX, y: e.clientY };
    let active = false;
    const move = (ev: PointerEvent) => {
      if (!active && Math.hypot(ev.clientX - start.x, ev.clientY - start.y) < dragThreshold) return;
      active = true;
      setGhost({ label: c.label, x: ev.clientX, y: ev.clientY });
    };
    const up = (ev: PointerEvent) => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
      window.removeEventListener("pointercancel", cancel);
      setGhost(null);
      if (!active) return;
      suppressClick.current = true;
      setTimeout(() => (suppressClick.current = false), 0);
      if (!overCanvas(editor, ev.clientX, ev.clientY)) return;
      const at = editor.geometry.clientToCanvas(ev.clientX, ev.clientY);
      if (at) void place(c, at);
    };
    const cancel = () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
      window.removeEventListener("pointercancel", cancel);
      setGhost(null);
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
    window.addEventListener("pointercancel", cancel);
  };

  if (list.length === 0) {
    return <div className="tab-empty muted" role="status">{search.trim() ? "No matching components." : "No reusable components yet."}</div>;
  }
  return (
    <div className="components-tab" data-testid="components-tab">
      <ul className="component-list" aria-label="Components">
        {list.map((c) => (
          <li key={c.id} className="component-entry">
            <button type="button" className="component-place" title={c.label} onClick={() => onClick(c)} onPointerDown={(e) => onPointerDown(e, c)}>
              <TypeIcon type={c.type || "frame"} reusable />
              <span className="component-label">{c.label}</span>
            </button>
            <button type="button" className="btn ghost icon-btn" aria-label={`Select ${c.label}`} title="Select the component" onClick={() => env.reveal(c.id)}>
              <SelectMark />
            </button>
          </li>
        ))}
      </ul>
      {ghost ? (
        <div className="component-ghost" data-testid="component-ghost" style={{ left: ghost.x + 12, top: ghost.y + 12 }}>
          {ghost.label}
        </div>
      ) : null}
    </div>
  );
}
