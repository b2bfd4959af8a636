// The selection commands of the canvas (their keys are in the command table) and running one
// against the open document.
import type { DocNode } from "../document/expand";
import type { Editor } from "./Editor";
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

// What the selection commands need of the editor.
export type CommandEditor = Pick<Editor, "page" | "boxOf" | "selectedIds" | "select" | "edit" | "pauseText" | "toast">;

// Sends the operations and selects what the builder asked for once the edit succeeded.
export function applyBuilt(env: Pick<Editor, "edit" | "select" | "toast">, built: Built & { toast?: string }): Promise<boolean> {
  if ("refusal" in built) {
    env.toast(built.refusal);
    return Promise.resolve(false);
  }
  if (built.ops.length === 0) return Promise.resolve(false);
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

function build(cmd: Command, page: DocNode[], env: CommandEditor): Built & { toast?: string } {
  const ctx = { page, boxOf: env.boxOf };
  const ids = env.selectedIds;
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

// Runs a command against the selection; returns whether it was used (its key is then taken).
export function runCommand(cmd: Command, env: CommandEditor): boolean {
  const page = env.page;
  if (!page) return false;
  const selection = env.selectedIds;
  if (cmd.kind === "select") {
    const next = neighbours(page, selection, cmd.which);
    if (!next) return false;
    env.select(next);
    return true;
  }
  if (selection.length === 0) return false;
  if (env.pauseText) {
    env.toast(env.pauseText);
    return true;
  }
  const pos = positionIndex(page);
  // A selection made only of instance paths can only be hidden in its instance.
  if (selection.every((id) => !pos.has(id) && id.includes("/")) && cmd.kind !== "delete") return true;
  void applyBuilt(env, build(cmd, page, env));
  return true;
}
