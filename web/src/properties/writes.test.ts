// @vitest-environment happy-dom
// The properties panel's writes over a small fake of the editor: what reaches the edit, what is selected
// after it, and that nothing is offered while agents design.
import { describe, expect, it } from "vitest";
import type { EditOp, EditResult } from "../daemon/types";
import type { Built } from "../editor/builders";
import { builtRunner, layerEdit } from "./writes";

const op: EditOp = { op: "delete", id: "a" };
const flush = () => new Promise((r) => setTimeout(r, 0));

function fakeEditor(answer: EditResult | undefined, pauseText: string | null = null) {
  const sent: EditOp[][] = [];
  const selected: string[][] = [];
  const toasts: string[] = [];
  const editor = {
    pauseText,
    edit: async (ops: EditOp[]) => {
      sent.push(ops);
      return answer;
    },
    select: (ids: string[]) => void selected.push(ids),
    toast: (text: string) => void toasts.push(text),
  };
  return { editor, sent, selected, toasts };
}

describe("layerEdit", () => {
  const took: EditResult = { ids: [], warnings: null };
  it.each<[string, EditOp[], EditResult | undefined, boolean, EditOp[][]]>([
    ["an edit the editor took", [op], took, true, [[op]]],
    ["an edit the editor refused", [op], undefined, false, [[op]]],
    ["an empty list, which is not sent", [], took, false, []],
  ])("%s", async (_, ops, answer, result, sent) => {
    const f = fakeEditor(answer);
    expect(await layerEdit(f.editor)!(ops)).toBe(result);
    expect(f.sent).toEqual(sent);
  });

  it("is absent while agents design", () => {
    expect(layerEdit(fakeEditor({ ids: [], warnings: null }, "Wait.").editor)).toBeUndefined();
  });
});

describe("builtRunner", () => {
  const made: EditResult = { ids: ["n1", "n2", "n3"], warnings: null };
  it.each<[string, Built, EditResult | undefined, EditOp[][], string[][], string[]]>([
    ["a refusal is a toast and sends nothing", { refusal: "No." }, made, [], [], ["No."]],
    ["no operations send nothing", { ops: [] }, made, [], [], []],
    ["without a selection asked for nothing is selected", { ops: [op] }, made, [[op]], [], []],
    ["the ids asked for are selected", { ops: [op], select: { ids: ["x", "y"] } }, made, [[op]], [["x", "y"]], []],
    ["all that was made is selected", { ops: [op], select: { made: "all" } }, made, [[op]], [["n1", "n2", "n3"]], []],
    ["the chosen made ids are selected, missing ones left out", { ops: [op], select: { made: [2, 0, 5] } }, made, [[op]], [["n3", "n1"]], []],
    ["nothing made selects nothing", { ops: [op], select: { made: "all" } }, { ids: [], warnings: null }, [[op]], [], []],
    ["a refused edit selects nothing", { ops: [op], select: { ids: ["x"] } }, undefined, [[op]], [], []],
  ])("%s", async (_, built, answer, sent, selected, toasts) => {
    const f = fakeEditor(answer);
    builtRunner(f.editor)!(built);
    await flush();
    expect(f.sent).toEqual(sent);
    expect(f.selected).toEqual(selected);
    expect(f.toasts).toEqual(toasts);
  });

  it("is absent while agents design", () => {
    expect(builtRunner(fakeEditor(made, "Wait.").editor)).toBeUndefined();
  });
});
