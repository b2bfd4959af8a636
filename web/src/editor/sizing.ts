// How a node is sized on each axis: Fixed, hugging its content or filling its parent; the properties
// a sizing choice or a W or H value writes, and which choices a node offers.
import type { DocNode } from "../document/expand";

export type Axis = "width" | "height";
export type Sizing = "Fixed" | "Hug" | "Fill";

export function sizingOf(node: DocNode, axis: Axis): Sizing {
  const v = node[axis];
  if (typeof v === "string") return v.startsWith("fill") ? "Fill" : "Hug";
  if (node.type === "text") {
    const growth = node.textGrowth ?? "auto";
    if (growth === "fixed-width") return axis === "width" ? "Fixed" : "Hug";
    if (growth === "fixed-width-height") return "Fixed";
    return "Hug";
  }
  if ((node.type === "frame" || node.type === "group") && (v === undefined || v === null)) return "Hug";
  return "Fixed";
}

// The properties a sizing choice writes; `size` is the node's current box size on that axis,
// `other` the box size on the other axis.
export function sizingWrite(node: DocNode, axis: Axis, mode: Sizing, size: number, other: number): Record<string, unknown> {
  if (mode === "Fill") return { [axis]: "fill_container" };
  if (node.type !== "text") return { [axis]: mode === "Hug" ? "fit_content" : Math.round(size) };
  const growth = (node.textGrowth as string | undefined) ?? "auto";
  if (axis === "width") {
    if (mode === "Hug") return { width: null, height: null, textGrowth: "auto" };
    return { width: Math.round(size), textGrowth: growth === "fixed-width-height" ? "fixed-width-height" : "fixed-width" };
  }
  if (mode === "Hug") return { height: null, textGrowth: growth === "auto" ? "auto" : "fixed-width" };
  const out: Record<string, unknown> = { height: Math.round(size), textGrowth: "fixed-width-height" };
  if (growth === "auto") out.width = Math.round(other);
  return out;
}

// A W or H commit: the number, and that axis made Fixed.
export function sizeWrite(node: DocNode, axis: Axis, value: number, other: number): Record<string, unknown> {
  const v = Math.max(1, value);
  if (node.type !== "text") return { [axis]: v };
  const out = sizingWrite(node, axis, "Fixed", v, other);
  out[axis] = v;
  return out;
}

// Which sizing options a node offers on an axis, or null when it has no sizing select.
export function sizingOptions(node: DocNode, inFlow: boolean): Sizing[] | null {
  if (node.type === "boolean") return null;
  const hugs = node.type === "frame" || node.type === "text" || node.type === "group";
  if (!(node.type === "frame" || node.type === "text" || inFlow)) return null;
  const out: Sizing[] = ["Fixed"];
  if (hugs) out.push("Hug");
  if (inFlow) out.push("Fill");
  return out;
}
