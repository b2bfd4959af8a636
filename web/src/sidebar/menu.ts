// The entries of a layer row's menu: what they act on, how they are labelled and when they are
// disabled. The menu acts on the whole selection when the row is part of it.
import type { DocNode } from "../document/expand";
import type { Position } from "../editor/positions";

export const insideInstanceNote = "Edit it in its component.";

export type RowAction = "rename" | "duplicate" | "hide" | "lock" | "detach" | "removeComponent" | "createComponent" | "delete";

export interface MenuEntry {
  action: RowAction;
  label: string;
  keys?: string;
  disabled: boolean;
  note?: string;
  destructive?: boolean;
  separatorBefore?: boolean;
}

// The ids a row's menu acts on.
export function menuTargets(row: string, selection: readonly string[]): string[] {
  return selection.includes(row) ? [...selection] : [row];
}

// A target inside an instance: an instance path, or a node below an instance in the page tree.
export function insideInstance(pos: Map<string, Position>, id: string): boolean {
  const p = pos.get(id);
  if (!p) return id.includes("/");
  for (let cur: Position | undefined = pos.get(p.parentId); cur; cur = pos.get(cur.parentId)) {
    if (cur.node.type === "ref") return true;
  }
  return false;
}

export function rowMenu(pos: Map<string, Position>, targets: string[], pauseNote: string | null): MenuEntry[] {
  const nodes = targets.map((id) => pos.get(id)?.node).filter((n): n is DocNode => !!n);
  const suffix = targets.length > 1 ? ` ${targets.length} layers` : "";
  const paused = pauseNote !== null;
  const allInside = targets.every((id) => insideInstance(pos, id));
  const pauseOr = (extra: boolean, note?: string): Pick<MenuEntry, "disabled" | "note"> =>
    paused ? { disabled: true, note: pauseNote } : extra ? { disabled: true, note } : { disabled: false };

  const allHidden = nodes.length > 0 && nodes.every((n) => n.enabled === false);
  const allLocked = nodes.length > 0 && nodes.every((n) => n.locked === true);
  const anyInstance = nodes.some((n) => n.type === "ref");
  const canBecome = targets.some((id) => {
    const n = pos.get(id)?.node;
    return !!n && n.type !== "ref" && n.reusable !== true && !insideInstance(pos, id);
  });
  const someAre = nodes.some((n) => n.reusable === true);

  let component: MenuEntry;
  if (anyInstance) component = { action: "detach", label: "Detach instance" + suffix, keys: "Alt Mod B", ...pauseOr(false) };
  else if (!canBecome && someAre) component = { action: "removeComponent", label: "Remove component" + suffix, ...pauseOr(false) };
  else component = { action: "createComponent", label: "Create component" + suffix, keys: "Alt Mod K", ...pauseOr(!canBecome) };

  return [
    { action: "rename", label: "Rename", keys: "F2", ...pauseOr(nodes.length === 0) },
    { action: "duplicate", label: "Duplicate" + suffix, keys: "Mod D", ...pauseOr(allInside, insideInstanceNote) },
    { action: "hide", label: (allHidden ? "Show" : "Hide") + suffix, ...pauseOr(false) },
    { action: "lock", label: (allLocked ? "Unlock" : "Lock") + suffix, ...pauseOr(false) },
    component,
    { action: "delete", label: "Delete" + suffix, keys: "⌫", destructive: true, separatorBefore: true, ...pauseOr(allInside, insideInstanceNote) },
  ];
}
