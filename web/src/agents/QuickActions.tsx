// The "Quick actions" button beside the single selected top-level frame and its menu.
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { useCanvasView } from "../stores/canvasView";
import { useEditor, usePrimary, useSelectedIds } from "../editor/context";
import { canvasToScreen } from "../geometry/viewport";
import { quickActions } from "./quickActions";
import { Icon } from "../icons/Icon";

export interface QuickActionsProps {
  // Top-level nodes of the page; pending ones (placeholders) offer nothing.
  nodes: { id: string; placeholder?: boolean }[];
  canExport: boolean;
  onAsk(prompt: string): void;
  onExportHtml(id: string): void;
}

const menuWidth = 200;

export function QuickActions({ nodes, canExport, onAsk, onExportHtml }: QuickActionsProps) {
  const editor = useEditor();
  const selectedIds = useSelectedIds();
  const selectedId = usePrimary();
  const viewport = useCanvasView((s) => s.viewport);
  const viewSize = useCanvasView((s) => s.viewSize);
  const [open, setOpen] = useState(false);
  const button = useRef<HTMLButtonElement>(null);
  const menu = useRef<HTMLDivElement>(null);

  const node = selectedId && selectedIds.length <= 1 ? nodes.find((n) => n.id === selectedId && !n.placeholder) : undefined;
  const box = node ? editor.boxOf(node.id) : undefined;
  useEffect(() => setOpen(false), [selectedId]);
  useEffect(() => {
    if (open) menu.current?.querySelector<HTMLElement>("[role=menuitem]")?.focus();
  }, [open]);
  useEffect(() => {
    if (!open) return;
    const away = (e: PointerEvent) => {
      if (!menu.current?.contains(e.target as Node) && !button.current?.contains(e.target as Node)) setOpen(false);
    };
    window.addEventListener("pointerdown", away, true);
    return () => window.removeEventListener("pointerdown", away, true);
  }, [open]);
  if (!node || !box) return null;
  const topRight = canvasToScreen(viewport, { x: box.x + box.width, y: box.y });
  const topLeft = canvasToScreen(viewport, { x: box.x, y: box.y });
  if (topRight.x - topLeft.x < 60) return null;
  const left = topRight.x + 7;
  const top = topRight.y + 7.5;
  const leftward = viewSize ? left + 28 + menuWidth > viewSize.width : false;

  const onMenuKey = (e: KeyboardEvent<HTMLDivElement>) => {
    const items = [...(menu.current?.querySelectorAll<HTMLElement>("[role=menuitem]") ?? [])];
    const i = items.indexOf(document.activeElement as HTMLElement);
    const go = (n: number) => {
      e.preventDefault();
      items[(n + items.length) % items.length]?.focus();
    };
    if (e.key === "ArrowDown") go(i + 1);
    else if (e.key === "ArrowUp") go(i - 1);
    else if (e.key === "Home") go(0);
    else if (e.key === "End") go(items.length - 1);
    else if (e.key === "Escape") {
      e.preventDefault();
      setOpen(false);
      button.current?.focus();
    } else if (e.key === "Tab") setOpen(false);
  };

  const pick = (fn: () => void) => {
    setOpen(false);
    fn();
  };

  return (
    <div className="quick-actions" style={{ position: "absolute", left, top, zIndex: 4 }} onPointerDown={(e) => e.stopPropagation()}>
      <button ref={button} className="btn ghost small quick-actions-button" aria-label="Quick actions" title="Quick actions"
        aria-haspopup="menu" aria-expanded={open} onClick={() => setOpen((v) => !v)}><Icon name="sparkles" size={14} /></button>
      {open ? (
        <div ref={menu} role="menu" aria-label="Quick actions" className="menu quick-actions-menu" onKeyDown={onMenuKey}
          style={{ position: "absolute", width: menuWidth, top: 0, ...(leftward ? { right: "100%", marginRight: 4 } : { left: "100%", marginLeft: 4 }) }}>
          <div className="menu-heading muted">Adds a prompt to the chat</div>
          {quickActions.map((a) => (
            <button key={a.title} role="menuitem" tabIndex={-1} className="menu-item" onClick={() => pick(() => onAsk(a.prompt))}>{a.title}</button>
          ))}
          {canExport ? (
            <>
              <div role="separator" className="menu-sep" />
              <button role="menuitem" tabIndex={-1} className="menu-item" onClick={() => pick(() => onExportHtml(node.id))}>Export HTML</button>
            </>
          ) : null}
        </div>
      ) : null}
    </div>
  );
}
