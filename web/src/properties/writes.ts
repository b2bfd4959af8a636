// How the properties panel writes through the editor: one edit list, or a builder's result with the
// selection it asks for. Both are absent while agents design, so that every field is read-only and
// every command disabled then.
import type { EditOp } from "../daemon/types";
import type { Built } from "../editor/builders";
import type { Editor } from "../editor/Editor";
import type { Props } from "./model";

// What the properties panel's sections need of the editor.
export type SectionEditor = Pick<Editor, "boxOf" | "edit" | "select" | "toast" | "pauseText">;

// Sends one edit list; true when the editor took it. An empty list is not sent.
export type LayerEdit = (ops: EditOp[]) => Promise<boolean>;

export type BuiltRunner = (built: Built) => void;

export function layerEdit(editor: Pick<Editor, "edit" | "pauseText">): LayerEdit | undefined {
  if (editor.pauseText !== null) return undefined;
  return async (ops) => (ops.length === 0 ? false : (await editor.edit(ops)) !== undefined);
}

// A refusal is shown as a toast; what the edit made or named is selected once the editor took it.
export function builtRunner(editor: Pick<Editor, "edit" | "select" | "toast" | "pauseText">): BuiltRunner | undefined {
  if (editor.pauseText !== null) return undefined;
  return (built) => {
    if ("refusal" in built) return void editor.toast(built.refusal);
    if (built.ops.length === 0) return;
    void editor.edit(built.ops).then((result) => {
      const sel = built.select;
      if (!result || !sel) return;
      const ids = "ids" in sel ? sel.ids : sel.made === "all" ? (result.ids ?? []) : sel.made.map((i) => result.ids?.[i]).filter((x): x is string => !!x);
      if (ids.length) editor.select(ids);
    });
  };
}

// One "update" of the layer, with follow-ups after it; nothing while the edit is absent.
export const updateLayer = (edit: LayerEdit | undefined, id: string, props: Props, extra: EditOp[] = []) =>
  edit?.([{ op: "update", id, props }, ...extra]);

// A field's commit, absent (the field read-only) while the edit is.
export const commitOf = <T>(edit: LayerEdit | undefined, fn: (v: T) => void): ((v: T) => void) | undefined => (edit ? fn : undefined);
