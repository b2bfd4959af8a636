// One row of the layers tree. Rows are memoized on their own values and take their handlers from a
// stable object, so a scroll renders only the rows that come into view, not every mounted row.
import { memo, type KeyboardEvent, type MouseEvent, type PointerEvent as ReactPointerEvent } from "react";
import { indentOf, type LayerRow } from "./rows";
import { EyeMark, LockMark, TypeIcon } from "./icons";
import { RenameField } from "./RenameField";
import { Icon } from "../icons/Icon";

export const rowHeight = 28;

export type DropWhere = "inside" | "above" | "below";

// What a row asks of its tree. Every row gets the same ref for the tree's lifetime, so a row's
// memo holds; the ref holds the tree's latest handlers, read when an event comes.
export interface RowActions {
  focused(row: LayerRow): void;
  hover(row: LayerRow, inside: boolean): void;
  pointerDown(e: ReactPointerEvent<HTMLDivElement>, row: LayerRow): void;
  click(e: MouseEvent<HTMLDivElement>, row: LayerRow): void;
  contextMenu(e: MouseEvent<HTMLDivElement>, row: LayerRow): void;
  key(e: KeyboardEvent<HTMLDivElement>, row: LayerRow, index: number): void;
  doubleClick(e: MouseEvent<HTMLDivElement>, row: LayerRow): void;
  toggleOpen(row: LayerRow, open: boolean): void;
  toggleFlag(row: LayerRow, flag: "locked" | "hidden"): void;
  renameDone(row: LayerRow, value: string | null): void;
}

export interface RowProps {
  row: LayerRow;
  index: number;
  start: number;
  open: boolean;
  searching: boolean;
  selected: boolean;
  hovered: boolean;
  tabbable: boolean;
  renaming: boolean;
  dropHere: DropWhere | null;
  actions: { readonly current: RowActions };
}

export const LayerRowView = memo(function LayerRowView(p: RowProps) {
  const { row, actions } = p;
  const classes = ["layer-row"];
  if (p.selected) classes.push("selected");
  if (p.hovered) classes.push("hovered");
  if (row.hidden) classes.push("hidden");
  if (row.locked || row.hidden) classes.push("flagged");
  if (p.dropHere === "inside") classes.push("drop-inside");
  const expandable = row.hasChildren && !p.searching;
  return (
    <div
      role="treeitem"
      data-row-id={row.id}
      aria-level={row.depth + 1}
      aria-selected={p.selected}
      aria-expanded={expandable ? p.open : undefined}
      aria-label={row.hidden ? `${row.label}, hidden` : row.label}
      tabIndex={p.tabbable ? 0 : -1}
      className={classes.join(" ")}
      style={{ transform: `translateY(${p.start}px)`, height: rowHeight, paddingLeft: indentOf(row.depth) }}
      onFocus={(e) => e.target === e.currentTarget && actions.current.focused(row)}
      onPointerEnter={() => actions.current.hover(row, true)}
      onPointerLeave={() => actions.current.hover(row, false)}
      onPointerDown={(e) => actions.current.pointerDown(e, row)}
      onClick={(e) => actions.current.click(e, row)}
      onContextMenu={(e) => actions.current.contextMenu(e, row)}
      onKeyDown={(e) => actions.current.key(e, row, p.index)}
      onDoubleClick={(e) => actions.current.doubleClick(e, row)}
    >
      <span
        className="layer-expander"
        aria-hidden="true"
        onClick={(e) => {
          if (!expandable) return;
          e.stopPropagation();
          actions.current.toggleOpen(row, !p.open);
        }}
      >
        {expandable ? <Icon name={p.open ? "chevron-down" : "chevron-right"} size={12} /> : null}
      </span>
      <TypeIcon type={row.type} operation={row.operation} reusable={row.reusable} />
      {p.renaming ? (
        <RenameField name={row.label} className="layer-rename" onDone={(v) => actions.current.renameDone(row, v)} />
      ) : (
        <span className="layer-label">{row.label}</span>
      )}
      <FlagButton row={row} flag="locked" actions={actions} />
      <FlagButton row={row} flag="hidden" actions={actions} />
      {p.dropHere === "above" || p.dropHere === "below" ? (
        <span className={`drop-line ${p.dropHere}`} data-testid="drop-line" data-where={p.dropHere} style={{ left: indentOf(row.depth) }} />
      ) : null}
    </div>
  );
});

// The lock or eye button of a row: shown while set, or while the row is hovered or focused.
function FlagButton({ row, flag, actions }: { row: LayerRow; flag: "locked" | "hidden"; actions: RowProps["actions"] }) {
  const on = row[flag];
  const verb = flag === "locked" ? (on ? "Unlock" : "Lock") : on ? "Show" : "Hide";
  return (
    <button
      type="button"
      tabIndex={-1}
      className={on ? "layer-flag on" : "layer-flag"}
      aria-label={`${verb} ${row.label}`}
      title={verb}
      onClick={(e) => {
        e.stopPropagation();
        actions.current.toggleFlag(row, flag);
      }}
    >
      {flag === "locked" ? <LockMark locked={on} /> : <EyeMark hidden={on} />}
    </button>
  );
}
