// The Layers tab's tree of the current page. Rows are windowed, so only the rows in view (and a few
// around them) are mounted; the keyboard focus moves by row id and scrolls its row into view first.
import { useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent, type PointerEvent as ReactPointerEvent } from "react";
import { useVirtualizer } from "@tanstack/react-virtual";
import { useCanvasView } from "../stores/canvasView";
import { useEditor, usePause, usePrimary, useSelectedIds } from "../editor/context";
import { applyBuilt } from "../editor/commands";
import {
  buildDelete, buildDetach, buildDuplicate, buildHide, buildLock, buildMakeComponent, buildRemoveComponent, type EditContext,
} from "../editor/builders";
import { positionIndex } from "../editor/positions";
import type { DocNode } from "../document/expand";
import { ancestorsOf, focusAfterDelete, indentOf, layerRows, type LayerRow } from "./rows";
import { dropMove, placeAt, type DropPlace } from "./drop";
import { insideInstance, menuTargets, rowMenu, type RowAction } from "./menu";
import { PopupMenu, type PopupItem } from "./PopupMenu";
import { useProjectPages } from "./context";
import { LayerRowView, rowHeight, type RowActions } from "./LayerRowView";

const dragThreshold = 4;
const noPage: DocNode[] = [];
const sizeOfRow = () => rowHeight;

interface MenuState {
  row: string;
  x: number;
  y: number;
  targets: string[];
}

interface DropMark {
  place: DropPlace;
  ok: boolean;
}

export function LayersTree({ search }: { search: string }) {
  const env = useProjectPages();
  const page = env.page?.children ?? noPage;
  const searching = search.trim() !== "";
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(() => new Set());
  const rows = useMemo(() => layerRows(page, expanded, search), [page, expanded, search]);
  const editor = useEditor();
  const pause = usePause();
  const selection = useSelectedIds();
  const primary = usePrimary();
  const hovered = useCanvasView((s) => s.hoveredId);
  const selected = useMemo(() => new Set(selection), [selection]);
  const [focused, setFocused] = useState<string | null>(null);
  const [renaming, setRenaming] = useState<string | null>(null);
  const [menu, setMenu] = useState<MenuState | null>(null);
  const [mark, setMark] = useState<DropMark | null>(null);
  const scrollRef = useRef<HTMLDivElement>(null);
  const pendingFocus = useRef<string | null>(null);
  const revealing = useRef<string | null>(null);
  const suppressClick = useRef(false);
  // The row whose menu was open last, for the focus once it closes.
  const menuRow = useRef<string | null>(null);
  // The latest values for handlers of gestures that outlive a render.
  const latest = useRef({ rows, page, expanded });
  latest.current = { rows, page, expanded };

  // Stable while the rows are, so that scrolling does not re-measure every row.
  const itemKey = useCallback((i: number) => rows[i]?.id ?? i, [rows]);
  const virtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scrollRef.current,
    estimateSize: sizeOfRow,
    overscan: 12,
    getItemKey: itemKey,
  });

  // A newly selected node opens its ancestors and scrolls into view.
  useEffect(() => {
    if (!primary) return;
    revealing.current = primary.split("/")[0];
    const up = ancestorsOf(latest.current.page, primary);
    if (up.length) setExpanded((prev) => (up.every((id) => prev.has(id)) ? prev : new Set([...prev, ...up])));
  }, [primary]);
  useEffect(() => {
    const id = revealing.current;
    if (!id) return;
    const i = rows.findIndex((r) => r.id === id);
    if (i < 0) return;
    revealing.current = null;
    virtualizer.scrollToIndex(i, { align: "auto" });
  }, [rows, virtualizer]);

  // Focus asked for a row: scroll it into view, then focus it once it is mounted.
  useEffect(() => {
    const id = pendingFocus.current;
    if (!id) return;
    const i = rows.findIndex((r) => r.id === id);
    if (i < 0) return;
    const el = rowElement(scrollRef.current, id);
    if (el) {
      pendingFocus.current = null;
      el.focus({ preventScroll: true });
      virtualizer.scrollToIndex(i, { align: "auto" });
    } else {
      virtualizer.scrollToIndex(i, { align: "auto" });
    }
  });
  // Bumped with every focus request, so that one for the row already marked focused still renders.
  const [, focusAsked] = useState(0);
  const focusRow = (id: string) => {
    pendingFocus.current = id;
    setFocused(id);
    focusAsked((n) => n + 1);
  };

  const setOpen = (id: string, open: boolean) =>
    setExpanded((prev) => {
      if (prev.has(id) === open) return prev;
      const next = new Set(prev);
      if (open) next.add(id);
      else next.delete(id);
      return next;
    });

  const choose = (id: string, toggle: boolean) => {
    if (toggle) editor.selection.toggle(id);
    else editor.selection.select(id);
  };

  const ctx = (): EditContext => ({ page, boxOf: editor.boxOf });

  const rename = (row: LayerRow, value: string) => {
    setRenaming(null);
    focusRow(row.id);
    const name = value.trim();
    const current = positionIndex(page).get(row.id)?.node.name;
    if (name === "" || name === current) return;
    void editor.edit([{ op: "update", id: row.id, props: { name } }]);
  };

  const act = (action: RowAction, m: MenuState) => {
    const { targets } = m;
    const row = rows.find((r) => r.id === m.row);
    switch (action) {
      case "rename":
        if (row) setRenaming(row.id);
        return;
      case "duplicate":
        return void applyBuilt(editor, buildDuplicate(ctx(), targets));
      case "hide":
        return void applyBuilt(editor, buildHide(ctx(), targets));
      case "lock":
        return void applyBuilt(editor, buildLock(ctx(), targets));
      case "detach":
        return void applyBuilt(editor, buildDetach(ctx(), targets));
      case "removeComponent":
        return void applyBuilt(editor, buildRemoveComponent(ctx(), targets));
      case "createComponent": {
        const pos = positionIndex(page);
        return void applyBuilt(editor, buildMakeComponent(ctx(), targets.filter((id) => !insideInstance(pos, id))));
      }
      case "delete": {
        const next = focusAfterDelete(rows, m.row, new Set(targets));
        void applyBuilt(editor, buildDelete(ctx(), targets)).then((ok) => {
          if (ok && next) focusRow(next);
          else focusRow(m.row);
        });
        return;
      }
    }
  };

  const menuItems = (m: MenuState): PopupItem[] =>
    rowMenu(positionIndex(page), m.targets, pause?.note ?? null).map((e) => ({
      ...e,
      onSelect: () => {
        // Rename focuses its field and Delete the row after the deleted ones; the rest go back to the row.
        if (e.action !== "delete" && e.action !== "rename") focusRow(m.row);
        act(e.action, m);
      },
    }));

  const openMenu = (row: LayerRow, x: number, y: number) => setMenu({ row: row.id, x, y, targets: menuTargets(row.id, selection) });
  const openMenuAtRow = (row: LayerRow) => {
    const el = rowElement(scrollRef.current, row.id);
    const r = el?.getBoundingClientRect();
    openMenu(row, r ? r.left + indentOf(row.depth) + 24 : 0, r ? r.bottom : 0);
  };

  const onRowKey = (e: KeyboardEvent<HTMLDivElement>, row: LayerRow, i: number) => {
    if (renaming === row.id || e.target !== e.currentTarget) return;
    const toggle = e.shiftKey || e.metaKey || e.ctrlKey;
    const take = () => {
      e.preventDefault();
      e.stopPropagation();
    };
    switch (e.key) {
      case "ArrowDown":
        take();
        if (i + 1 < rows.length) focusRow(rows[i + 1].id);
        return;
      case "ArrowUp":
        take();
        if (i > 0) focusRow(rows[i - 1].id);
        return;
      case "Home":
        take();
        focusRow(rows[0].id);
        return;
      case "End":
        take();
        focusRow(rows[rows.length - 1].id);
        return;
      case "ArrowRight":
        take();
        if (searching || !row.hasChildren) return;
        if (!expanded.has(row.id)) setOpen(row.id, true);
        else if (rows[i + 1] && rows[i + 1].depth > row.depth) focusRow(rows[i + 1].id);
        return;
      case "ArrowLeft": {
        take();
        if (!searching && row.hasChildren && expanded.has(row.id)) return setOpen(row.id, false);
        if (searching) return;
        for (let j = i - 1; j >= 0; j--) if (rows[j].id === row.parentId) return focusRow(rows[j].id);
        return;
      }
      case "Enter":
      case " ":
        take();
        choose(row.id, toggle);
        return;
      case "F2":
        take();
        setRenaming(row.id);
        return;
      case "ContextMenu":
        take();
        openMenuAtRow(row);
        return;
      case "F10":
        if (e.shiftKey) {
          take();
          openMenuAtRow(row);
        }
        return;
      case "Tab":
        // Tab leaves the tree as usual; the canvas must not take it as "next layer".
        e.stopPropagation();
        return;
      default:
        // Letters typed on a row belong to the tree: they never pick a canvas tool or run a
        // canvas command (Mod shortcuts such as undo still reach the editor).
        if (e.key.length === 1 && !e.metaKey && !e.ctrlKey && !e.altKey) e.stopPropagation();
    }
  };

  // Dragging a row: a 4 px threshold, then the place under the pointer is marked; the drop sends
  // one move and opens the new parent.
  const onRowPointerDown = (e: ReactPointerEvent<HTMLDivElement>, row: LayerRow) => {
    if (e.button !== 0 || searching || pause !== null || renaming) return;
    if ((e.target as HTMLElement).closest("button, input")) return;
    const start = { x: e.clientX, y: e.clientY };
    let active = false;
    let last: DropPlace | null = null;
    const placeOf = (ev: PointerEvent): DropPlace | null => {
      const el = scrollRef.current;
      if (!el) return null;
      const r = el.getBoundingClientRect();
      return placeAt(latest.current.rows, ev.clientY - r.top + el.scrollTop, rowHeight);
    };
    const result = (place: DropPlace) => {
      const { page: p, rows: rs, expanded: ex } = latest.current;
      return dropMove(p, rs, ex, row.id, place);
    };
    const move = (ev: PointerEvent) => {
      if (!active && Math.hypot(ev.clientX - start.x, ev.clientY - start.y) < dragThreshold) return;
      active = true;
      last = placeOf(ev);
      setMark(last ? { place: last, ok: "op" in result(last) } : null);
    };
    const up = () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
      window.removeEventListener("pointercancel", up);
      setMark(null);
      if (!active) return;
      suppressClick.current = true;
      setTimeout(() => (suppressClick.current = false), 0);
      if (!last) return;
      const res = result(last);
      if (!("op" in res)) return;
      void editor.edit([res.op]).then((done) => {
        if (done && res.target.parent !== "document") setOpen(res.target.parent, true);
      });
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
    window.addEventListener("pointercancel", up);
  };

  const tabbable = useMemo(
    () =>
      (focused && rows.some((r) => r.id === focused) ? focused : null)
      ?? (primary && rows.some((r) => r.id === primary) ? primary : null)
      ?? rows[0]?.id,
    [rows, focused, primary],
  );

  // The rows' handlers, this render's; the rows hold the ref, which stays for the tree's lifetime.
  const handlers = useRef<RowActions>(null as unknown as RowActions);
  handlers.current = {
    focused: (row) => setFocused(row.id),
    hover: (row, inside) => {
      const view = useCanvasView.getState();
      if (inside) view.hover(row.id);
      else if (view.hoveredId === row.id) view.hover(null);
    },
    pointerDown: (e, row) => onRowPointerDown(e, row),
    click: (e, row) => {
      if (suppressClick.current || renaming === row.id) return;
      choose(row.id, e.shiftKey || e.metaKey || e.ctrlKey);
    },
    contextMenu: (e, row) => {
      e.preventDefault();
      e.stopPropagation();
      if (renaming === row.id) return;
      if (!selected.has(row.id)) editor.selection.select(row.id);
      const fromKeys = e.clientX === 0 && e.clientY === 0;
      if (fromKeys) openMenuAtRow(row);
      else setMenu({ row: row.id, x: e.clientX, y: e.clientY, targets: selected.has(row.id) ? [...selection] : [row.id] });
    },
    key: (e, row, i) => onRowKey(e, row, i),
    doubleClick: (e, row) => {
      if ((e.target as HTMLElement).closest("button, input, .layer-expander")) return;
      setRenaming(row.id);
    },
    toggleOpen: (row, open) => setOpen(row.id, open),
    toggleFlag: (row, flag) =>
      void editor.edit([
        flag === "locked"
          ? { op: "update", id: row.id, props: { locked: row.locked ? null : true } }
          : { op: "update", id: row.id, props: { enabled: row.hidden ? null : false } },
      ]),
    renameDone: (row, v) => (v === null ? (setRenaming(null), focusRow(row.id)) : rename(row, v)),
  };

  if (rows.length === 0) {
    return <div className="layers-empty muted" role="status">{searching ? "No matching layers." : "No layers yet."}</div>;
  }

  const items = virtualizer.getVirtualItems();
  return (
    <>
      <div ref={scrollRef} className="layers-scroll" data-testid="layers-scroll">
        <div role="tree" aria-label="Layers" aria-multiselectable="true" className="layers-tree" style={{ height: virtualizer.getTotalSize() }}>
          {items.map((item) => {
            const row = rows[item.index];
            if (!row) return null;
            return (
              <LayerRowView
                key={item.key}
                row={row}
                index={item.index}
                start={item.start}
                open={!searching && expanded.has(row.id)}
                searching={searching}
                selected={selected.has(row.id)}
                hovered={hovered === row.id}
                tabbable={row.id === tabbable}
                renaming={renaming === row.id}
                dropHere={mark && mark.ok && mark.place.row === row.id ? mark.place.where : null}
                actions={handlers}
              />
            );
          })}
        </div>
      </div>
      {/* Outside the scroller, whose containment would place the menu's anchor relative to itself. */}
      <PopupMenu
        at={menu}
        label="Layer menu"
        items={menu ? menuItems(menu) : []}
        onClose={() => {
          menuRow.current = menu?.row ?? null;
          setMenu(null);
        }}
        onClosed={(chosen) => {
          if (!chosen && menuRow.current) focusRow(menuRow.current);
        }}
      />
    </>
  );
}

function rowElement(scroller: HTMLElement | null, id: string): HTMLElement | null {
  if (!scroller) return null;
  for (const el of scroller.querySelectorAll<HTMLElement>("[data-row-id]")) if (el.dataset.rowId === id) return el;
  return null;
}

