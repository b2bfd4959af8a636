// The document's pages above the layers tree: add, open, rename, reorder by drag, duplicate and
// delete, with a dot for each agent that worked on another page.
import { useMemo, useRef, useState, type DragEvent } from "react";
import type { Point } from "../geometry/viewport";
import { usePresence } from "../stores/presence";
import type { PageInfo } from "../document/pages";
import type { EditOp } from "../daemon/types";
import {
  addPageOps, duplicatePageOps, movePageOps, pageAfterDelete, pageMenu, renamePageOps, workedOn,
} from "./pagesModel";
import { PopupMenu, type PopupItem } from "./PopupMenu";
import { useProjectPages } from "./context";
import { useEditor } from "../editor/context";
import { RenameField } from "./RenameField";
import { Icon } from "../icons/Icon";

export const pageDragType = "application/x-vantle-page";

export interface AgentLook {
  label: string;
  color: string;
}

export function PagesPanel({ identify }: { identify(actor: string): AgentLook }) {
  const env = useProjectPages();
  const editor = useEditor();
  const { pages, page, root } = env;
  const current = page?.id ?? null;
  const touched = usePresence((s) => s.touched[editor.docId]);
  const dots = useMemo(() => workedOn(pages, current, touched), [pages, current, touched]);
  const [renaming, setRenaming] = useState<string | null>(null);
  const [menu, setMenu] = useState<(Point & { page: string }) | null>(null);
  const [over, setOver] = useState<{ page: string; below: boolean } | null>(null);
  const rowRefs = useRef(new Map<string, HTMLElement>());
  const menuPage = useRef<string | null>(null);

  const opened = async (ops: EditOp[]) => {
    const res = await editor.edit(ops);
    const id = res?.ids?.[0];
    if (id) env.openPage(id);
  };

  const remove = async (p: PageInfo) => {
    const next = p.id === current ? pageAfterDelete(pages, p.id) : null;
    const res = await editor.edit([{ op: "delete", id: p.id }]);
    if (res && next) env.openPage(next);
  };

  const itemsFor = (p: PageInfo): PopupItem[] => {
    const state = pageMenu(pages, p);
    return [
      { label: "Rename", ...state.rename, onSelect: () => setRenaming(p.id) },
      { label: "Duplicate", ...state.duplicate, onSelect: () => void opened(duplicatePageOps(root, p)) },
      { label: "Delete", ...state.delete, destructive: true, separatorBefore: true, onSelect: () => void remove(p) },
    ];
  };

  const menuAtRow = (id: string) => {
    const r = rowRefs.current.get(id)?.getBoundingClientRect();
    setMenu({ page: id, x: r ? r.left + 24 : 0, y: r ? r.bottom : 0 });
  };

  const rename = (p: PageInfo, value: string | null) => {
    setRenaming(null);
    const ops = value === null ? null : renamePageOps(p, value);
    if (ops) void editor.edit(ops);
  };

  const dragOverRow = (e: DragEvent<HTMLElement>, p: PageInfo) => {
    if (!e.dataTransfer.types.includes(pageDragType)) return;
    e.preventDefault();
    e.dataTransfer.dropEffect = "move";
    const r = e.currentTarget.getBoundingClientRect();
    const below = e.clientY > r.top + r.height / 2;
    if (over?.page !== p.id || over.below !== below) setOver({ page: p.id, below });
  };

  const dropOnRow = (e: DragEvent<HTMLElement>, p: PageInfo) => {
    const dragged = e.dataTransfer.getData(pageDragType);
    const r = e.currentTarget.getBoundingClientRect();
    setOver(null);
    if (!dragged) return;
    e.preventDefault();
    const ops = movePageOps(root, pages, dragged, p.id, e.clientY > r.top + r.height / 2);
    if (ops) void editor.edit(ops);
  };

  const shown = menu ? pages.find((p) => p.id === menu.page) : undefined;
  return (
    <div className="pages-panel" data-testid="pages-panel">
      <div className="pages-heading">
        <span className="panel-heading muted">Pages</span>
        <button type="button" className="btn ghost icon-btn" aria-label="Add page" title="Add page" onClick={() => void opened(addPageOps(pages))}>
          <Icon name="plus" size={14} />
        </button>
      </div>
      <div role="list" aria-label="Pages" className="pages-list">
        {pages.map((p) => {
          const marks = dots.get(p.id) ?? [];
          const classes = ["page-row"];
          if (p.id === current) classes.push("current");
          if (over?.page === p.id) classes.push(over.below ? "drop-below" : "drop-above");
          return (
            <div
              key={p.id}
              role="listitem"
              ref={(el) => {
                if (el) rowRefs.current.set(p.id, el);
                else rowRefs.current.delete(p.id);
              }}
              className={classes.join(" ")}
              data-page-id={p.id}
              draggable={renaming !== p.id && p.node !== null}
              onDragStart={(e) => {
                e.dataTransfer.setData(pageDragType, p.id);
                e.dataTransfer.effectAllowed = "move";
              }}
              onDragEnd={() => setOver(null)}
              onDragOver={(e) => dragOverRow(e, p)}
              onDragLeave={() => over?.page === p.id && setOver(null)}
              onDrop={(e) => dropOnRow(e, p)}
              onContextMenu={(e) => {
                e.preventDefault();
                e.stopPropagation();
                if (e.clientX === 0 && e.clientY === 0) menuAtRow(p.id);
                else setMenu({ page: p.id, x: e.clientX, y: e.clientY });
              }}
            >
              {renaming === p.id ? (
                <RenameField name={p.name} className="page-rename" onDone={(v) => rename(p, v)} />
              ) : (
                <button
                  type="button"
                  className="page-open"
                  aria-current={p.id === current ? "page" : undefined}
                  onClick={() => env.openPage(p.id)}
                  onDoubleClick={() => p.node !== null && setRenaming(p.id)}
                  onKeyDown={(e) => {
                    if (e.key === "ContextMenu" || (e.key === "F10" && e.shiftKey)) {
                      e.preventDefault();
                      menuAtRow(p.id);
                    }
                  }}
                >
                  {p.name}
                </button>
              )}
              {marks.length ? (
                <span className="page-dots">
                  {marks.map((actor) => {
                    const who = identify(actor);
                    return (
                      <span key={actor} className="page-dot" role="img" aria-label={`${who.label} worked here`} title={`${who.label} worked here`}
                        style={{ background: who.color }} />
                    );
                  })}
                </span>
              ) : null}
            </div>
          );
        })}
      </div>
      <PopupMenu
        at={menu}
        label="Page menu"
        items={shown ? itemsFor(shown) : []}
        onClose={() => {
          menuPage.current = menu?.page ?? null;
          setMenu(null);
        }}
        onClosed={(chosen) => {
          const id = menuPage.current;
          if (!chosen && id) rowRefs.current.get(id)?.querySelector<HTMLElement>("button")?.focus();
        }}
      />
    </div>
  );
}

