// How an in-place text edit ends: the operations it sends, if any.
import type { EditOp } from "../../daemon/types";
import { insertOps } from "../../editor/insert";
import type { Point, Rect } from "../../geometry/viewport";
import { baseNames, defaultName } from "../../editor/names";
import { inkUnder, type PageContext } from "./shapes";
import { newTextStyle } from "../../editor/newTextStyle";

// The box's text with one trailing line break removed.
export function editedText(boxText: string): string {
  return boxText.endsWith("\r\n") ? boxText.slice(0, -2) : boxText.endsWith("\n") ? boxText.slice(0, -1) : boxText;
}

export const isBlank = (text: string): boolean => text.trim() === "";

export type TextTarget =
  | { kind: "existing"; id: string; content: string }
  // A new text at a point (auto width) or over a drawn rectangle (fixed width).
  | { kind: "new"; parent: string; at: Point; width: number | null };

export interface TextOutcome {
  ops: EditOp[];
  // Whether the selection is cleared (the node was deleted).
  clearSelection: boolean;
}

export function textEditOutcome(target: TextTarget, boxText: string, ctx: PageContext): TextOutcome {
  const text = editedText(boxText);
  if (target.kind === "existing") {
    if (isBlank(text)) return { ops: [{ op: "delete", id: target.id }], clearSelection: true };
    if (text === target.content) return { ops: [], clearSelection: false };
    return { ops: [{ op: "update", id: target.id, props: { content: text } }], clearSelection: false };
  }
  if (isBlank(text)) return { ops: [], clearSelection: false };
  const node: Record<string, unknown> = {
    type: "text", name: defaultName(baseNames.text, ctx.page), ...newTextStyle, fill: inkUnder(target.parent, ctx), content: text,
  };
  if (target.width !== null) {
    node.width = Math.max(1, Math.round(target.width));
    node.textGrowth = "fixed-width";
  }
  const rect: Rect = { x: target.at.x, y: target.at.y, width: target.width ?? 0, height: 0 };
  return { ops: insertOps(ctx.ix, ctx.boxOf, target.parent, [{ node, rect }]), clearSelection: false };
}
