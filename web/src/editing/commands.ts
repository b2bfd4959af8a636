// The selection commands of the canvas keyboard: which key means which command, when the focus
// leaves a key alone, and running a command against the open document.
import type { EditOp, EditResult } from "../daemon/types";
import type { DocNode } from "../document/expand";
import type { Rect } from "../canvas/viewport";
import {
  buildAlign, buildBoolean, buildDelete, buildDetach, buildDuplicate, buildFlip, buildFrameSelection, buildGroup, buildHide,
  buildLock, buildMakeComponent, buildUngroup, buildZOrder, type AlignEdge, type BooleanOperation, type Built, type SelectAfter,
  type ZOrder,
} from "./builders";
import { neighbours, type Neighbour } from "./navigate";
import { positionIndex } from "./positions";

export type Command =
  | { kind: "select"; which: Neighbour }
  | { kind: "delete" }
  | { kind: "duplicate" }
  | { kind: "group" }
  | { kind: "ungroup" }
  | { kind: "frame" }
  | { kind: "boolean"; operation: BooleanOperation }
  | { kind: "component" }
  | { kind: "detach" }
  | { kind: "zorder"; dir: ZOrder }
  | { kind: "hide" }
  | { kind: "lock" }
  | { kind: "align"; edge: AlignEdge }
  | { kind: "flip"; axis: "x" | "y" };

export interface KeyLike {
  key: string;
  code?: string;
  metaKey: boolean;
  ctrlKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
}

// Letters and brackets are read from the physical key, since Alt changes the typed character.
function letter(e: KeyLike): string {
  const code = e.code ?? "";
  if (/^Key[A-Z]$/.test(code)) return code.slice(3).toLowerCase();
  if (code === "BracketRight") return "]";
  if (code === "BracketLeft") return "[";
  return e.key.length === 1 ? e.key.toLowerCase() : e.key;
}

const booleanKeys: Record<string, BooleanOperation> = { u: "union", s: "subtract", i: "intersect", x: "exclude" };
const alignKeys: Record<string, AlignEdge> = { a: "left", h: "hcentre", d: "right", w: "top", v: "vcentre", s: "bottom" };

export function commandFor(e: KeyLike): Command | null {
  const mod = e.metaKey || e.ctrlKey;
  const { shiftKey: shift, altKey: alt } = e;
  const k = letter(e);
  if (!mod) {
    if (e.key === "Enter" && !alt) return { kind: "select", which: shift ? "parent" : "child" };
    if (e.key === "Tab" && !alt) return { kind: "select", which: shift ? "previous" : "next" };
    if ((e.key === "Delete" || e.key === "Backspace") && !alt && !shift) return { kind: "delete" };
    if (alt && !shift && alignKeys[k]) return { kind: "align", edge: alignKeys[k] };
    if (shift && !alt && k === "h") return { kind: "flip", axis: "x" };
    if (shift && !alt && k === "v") return { kind: "flip", axis: "y" };
    return null;
  }
  if (alt && !shift) {
    if (k === "g") return { kind: "frame" };
    if (booleanKeys[k]) return { kind: "boolean", operation: booleanKeys[k] };
    if (k === "k") return { kind: "component" };
    if (k === "b") return { kind: "detach" };
    if (k === "]") return { kind: "zorder", dir: "front" };
    if (k === "[") return { kind: "zorder", dir: "back" };
    return null;
  }
  if (shift && !alt) {
    if (k === "g") return { kind: "ungroup" };
    if (k === "h") return { kind: "hide" };
    if (k === "l") return { kind: "lock" };
    return null;
  }
  if (!shift && !alt) {
    if (k === "a") return { kind: "select", which: "siblings" };
    if (k === "d") return { kind: "duplicate" };
    if (k === "g") return { kind: "group" };
    if (k === "]") return { kind: "zorder", dir: "forward" };
    if (k === "[") return { kind: "zorder", dir: "backward" };
  }
  return null;
}

const closedRoles = new Set(["menu", "menubar", "menuitem", "menuitemcheckbox", "menuitemradio", "dialog", "alertdialog", "listbox", "option"]);
const pressRoles = new Set(["button", "link", "tab", "menuitem", "menuitemcheckbox", "menuitemradio", "slider", "radio", "radiogroup"]);

function roleAbove(el: Element | null, roles: Set<string>): boolean {
  for (let cur = el; cur; cur = cur.parentElement) {
    const role = cur.getAttribute("role");
    if (role && roles.has(role)) return true;
    if (cur.tagName === "DIALOG") return true;
  }
  return false;
}

// Whether the focused element keeps the key: text entry, menus, dialogs and list boxes keep every
// command; buttons, links, tabs, menu items, sliders and radio groups keep Enter, Tab and the arrows.
export function focusKeeps(target: EventTarget | null, key: string): boolean {
  if (!(target instanceof Element)) return false;
  const tag = target.tagName;
  if (tag === "INPUT" || tag === "TEXTAREA" || tag === "SELECT" || (target as HTMLElement).isContentEditable) return true;
  if (roleAbove(target, closedRoles)) return true;
  if (key === "Enter" || key === "Tab" || key.startsWith("Arrow")) {
    if (tag === "BUTTON" || tag === "A") return true;
    const role = target.getAttribute("role");
    if (role && pressRoles.has(role)) return true;
    if (target.closest('[role="radiogroup"],[role="tablist"]')) return true;
  }
  return false;
}

export interface CommandEnv {
  page: DocNode[];
  boxOf(id: string): Rect | undefined;
  selection: string[];
  select(ids: string[]): void;
  edit: ((ops: EditOp[]) => Promise<EditResult | undefined>) | null;
  pauseText: string | null;
  toast(text: string): void;
}

// Sends the operations and selects what the builder asked for once the edit succeeded.
export function applyBuilt(env: Pick<CommandEnv, "edit" | "select" | "toast">, built: Built & { toast?: string }): Promise<boolean> {
  if ("refusal" in built) {
    env.toast(built.refusal);
    return Promise.resolve(false);
  }
  if (built.ops.length === 0 || !env.edit) return Promise.resolve(false);
  return env.edit(built.ops).then((res) => {
    if (!res) return false;
    if (built.toast) env.toast(built.toast);
    const after: SelectAfter | undefined = built.select;
    if (after) {
      if ("ids" in after) env.select(after.ids);
      else {
        const made = res.ids ?? [];
        env.select(after.made === "all" ? made : after.made.map((i) => made[i]).filter((id): id is string => !!id));
      }
    }
    return true;
  });
}

function build(cmd: Command, env: CommandEnv): Built & { toast?: string } {
  const ctx = { page: env.page, boxOf: env.boxOf };
  const ids = env.selection;
  switch (cmd.kind) {
    case "delete": return buildDelete(ctx, ids);
    case "duplicate": return buildDuplicate(ctx, ids);
    case "group": return buildGroup(ctx, ids);
    case "ungroup": return buildUngroup(ctx, ids);
    case "frame": return buildFrameSelection(ctx, ids);
    case "boolean": return buildBoolean(ctx, ids, cmd.operation);
    case "component": return buildMakeComponent(ctx, ids);
    case "detach": return buildDetach(ctx, ids);
    case "zorder": return buildZOrder(ctx, ids, cmd.dir);
    case "hide": return buildHide(ctx, ids);
    case "lock": return buildLock(ctx, ids);
    case "align": return buildAlign(ctx, ids, cmd.edge);
    case "flip": return buildFlip(ctx, ids, cmd.axis);
    case "select": return { ops: [] };
  }
}

// Runs the command of a key; returns whether the key was used.
export function onKey(e: KeyLike & { target?: EventTarget | null; defaultPrevented?: boolean }, env: CommandEnv): boolean {
  if (e.defaultPrevented) return false;
  const cmd = commandFor(e);
  if (!cmd || focusKeeps(e.target ?? null, e.key)) return false;
  if (cmd.kind === "select") {
    const next = neighbours(env.page, env.selection, cmd.which);
    if (!next) return false;
    env.select(next);
    return true;
  }
  if (!env.edit || env.selection.length === 0) return false;
  if (env.pauseText) {
    env.toast(env.pauseText);
    return true;
  }
  const pos = positionIndex(env.page);
  // A selection made only of instance paths can only be hidden in its instance.
  if (env.selection.every((id) => !pos.has(id) && id.includes("/")) && cmd.kind !== "delete") return true;
  void applyBuilt(env, build(cmd, env));
  return true;
}
