// What the properties panel shows and writes, as pure functions of the node: box values, constraints,
// colours, text styles and the read-only summaries. Sizing modes are the editor's (editor/sizing).
import type { DocNode } from "../document/expand";
import { textStyleKeys } from "../canvas/tools/textValues";
import { isObject } from "../util/isObject";

export type Props = Record<string, unknown>;

export const num = (v: unknown): number | null => (typeof v === "number" && Number.isFinite(v) ? v : null);

// ---- box values ----

export function boxText(v: unknown): string {
  if (typeof v === "number") return String(v);
  if (Array.isArray(v)) return v.map((x) => String(x)).join(" ");
  if (isObject(v)) return [v.top, v.right, v.bottom, v.left].map((x) => String(x ?? 0)).join(" ");
  return "";
}

const splitNumbers = (text: string): number[] | null => {
  const parts = text.trim().split(/[\s,]+/).filter((p) => p !== "");
  const out = parts.map(Number);
  return out.every((n) => Number.isFinite(n)) ? out : null;
};

export type Parsed = { ok: true; value: number | number[] } | { ok: false; message: string };

export function parsePadding(text: string): Parsed {
  const nums = splitNumbers(text);
  if (!nums || ![1, 2, 4].includes(nums.length) || nums.some((n) => n < 0)) return { ok: false, message: "Padding takes 1, 2 or 4 numbers." };
  return { ok: true, value: nums.length === 1 ? nums[0] : nums };
}

export function parseRadius(text: string): Parsed {
  const nums = splitNumbers(text);
  if (!nums || ![1, 4].includes(nums.length)) return { ok: false, message: "Corner radius takes 1 or 4 numbers." };
  return { ok: true, value: nums.length === 1 ? nums[0] : nums };
}

// ---- constraints ----

export interface Constraints {
  horizontal: string;
  vertical: string;
}

export function constraintsOf(node: DocNode): Constraints {
  const c = isObject(node.constraints) ? node.constraints : {};
  return {
    horizontal: typeof c.horizontal === "string" ? c.horizontal : "left",
    vertical: typeof c.vertical === "string" ? c.vertical : "top",
  };
}

// Written without the defaults; null when both are default.
export function constraintsWrite(c: Constraints): Props {
  const out: Record<string, string> = {};
  if (c.horizontal !== "left") out.horizontal = c.horizontal;
  if (c.vertical !== "top") out.vertical = c.vertical;
  return { constraints: Object.keys(out).length === 0 ? null : out };
}

export type Pin = "top" | "bottom" | "left" | "right";

// A pin sets its side; with Shift it toggles between that side alone and both sides.
export function pinConstraint(c: Constraints, side: Pin, shift: boolean): Constraints {
  const horizontal = side === "left" || side === "right";
  const both = horizontal ? "left_right" : "top_bottom";
  const current = horizontal ? c.horizontal : c.vertical;
  let next: string = side;
  if (shift) next = current === both ? side : both;
  return horizontal ? { ...c, horizontal: next } : { ...c, vertical: next };
}

// ---- colours ----

// Upper case with short forms expanded, "#" added; null for anything else.
export function normaliseHex(text: string): string | null {
  const t = text.trim().replace(/^#/, "");
  if (!/^(?:[0-9a-f]{3,4}|[0-9a-f]{6}|[0-9a-f]{8})$/i.test(t)) return null;
  const full = t.length <= 4 ? [...t].map((c) => c + c).join("") : t;
  return `#${full.toUpperCase()}`;
}

export function opacityOf(hex: string): number {
  const h = normaliseHex(hex);
  if (!h || h.length === 7) return 100;
  return Math.round((parseInt(h.slice(7, 9), 16) / 255) * 100);
}

export function withOpacity(hex: string, percent: number): string {
  const h = (normaliseHex(hex) ?? "#000000").slice(0, 7);
  const p = Math.min(100, Math.max(0, percent));
  if (p >= 100) return h;
  return h + Math.round((p / 100) * 255).toString(16).padStart(2, "0").toUpperCase();
}

// The swatch's choice (#rrggbb) keeping the previous alpha byte.
export function pickedColour(picked: string, previous: string): string {
  const base = (normaliseHex(picked) ?? "#000000").slice(0, 7);
  const prev = normaliseHex(previous);
  return prev && prev.length === 9 ? base + prev.slice(7) : base;
}

export const plainHex = (v: string): boolean => /^#(?:[0-9A-Fa-f]{6}|[0-9A-Fa-f]{8})$/.test(v);

export interface ColourVariable {
  name: string;
  colour: string;
}

// The colour variables of the document (themed ones by their first value).
export function colourVariables(variables: Record<string, unknown> | null | undefined): ColourVariable[] {
  const out: ColourVariable[] = [];
  for (const [name, def] of Object.entries(variables ?? {})) {
    const colour = variableColour(name, variables);
    if (isObject(def) && def.type === "color" && colour) out.push({ name, colour });
  }
  return out.sort((a, b) => a.name.localeCompare(b.name));
}

export function variableColour(name: string, variables: Record<string, unknown> | null | undefined): string | null {
  const def = variables?.[name];
  if (!isObject(def) || def.type !== "color") return null;
  let v = def.value;
  if (Array.isArray(v)) v = isObject(v[0]) ? v[0].value : undefined;
  return typeof v === "string" ? (normaliseHex(v) ?? v) : null;
}

// What a colour field shows for a value bound to a variable.
export function boundLabel(value: string, variables: Record<string, unknown> | null | undefined): { label: string; title: string; colour: string | null } {
  const name = value.slice(1);
  const colour = variableColour(name, variables);
  if (colour === null) return { label: "missing", title: `${name} is not a color variable of this file`, colour: null };
  return { label: name, title: `${name}: ${colour}`, colour };
}

// ---- text styles ----

const styleOf = (node: DocNode, styles: Record<string, unknown> | null | undefined): Record<string, unknown> | null => {
  const name = node.textStyle;
  const s = typeof name === "string" ? styles?.[name] : undefined;
  return isObject(s) ? s : null;
};

const lacks = (node: DocNode, key: string) => node[key] === undefined || node[key] === null;

export function chooseStyleWrite(name: string, styles: Record<string, unknown> | null | undefined): Props {
  const out: Props = { textStyle: name };
  const s = styles?.[name];
  if (isObject(s)) for (const k of textStyleKeys) if (s[k] !== undefined) out[k] = null;
  return out;
}

// Detaching keeps the look: the style's values the node lacks are copied onto it.
export function detachStyleWrite(node: DocNode, styles: Record<string, unknown> | null | undefined): Props {
  const out: Props = { textStyle: null };
  const s = styleOf(node, styles);
  if (s) for (const k of textStyleKeys) if (s[k] !== undefined && s[k] !== null && lacks(node, k)) out[k] = s[k];
  return out;
}

export function newStyleName(styles: Record<string, unknown> | null | undefined): string {
  const taken = new Set(Object.keys(styles ?? {}));
  if (!taken.has("Text style")) return "Text style";
  for (let n = 2; ; n++) if (!taken.has(`Text style ${n}`)) return `Text style ${n}`;
}

// The node's own set keys as a new style, and the node made to follow it.
export function createStyleOps(node: DocNode, id: string, styles: Record<string, unknown> | null | undefined) {
  const name = newStyleName(styles);
  const def: Props = {};
  for (const k of textStyleKeys) if (!lacks(node, k)) def[k] = node[k];
  const props: Props = { textStyle: name };
  for (const k of Object.keys(def)) props[k] = null;
  return {
    name,
    ops: [
      { op: "textStyles", textStyles: { [name]: def } },
      { op: "update", id, props },
    ],
    message: `Created “${name}”. Rename it under Variables.`,
  };
}

// A font change of a node that follows a style detaches it first.
export function fontChangeWrite(node: DocNode, styles: Record<string, unknown> | null | undefined, change: Props): { props: Props; detachedFrom: string | null } {
  const name = node.textStyle;
  if (typeof name !== "string" || name === "") return { props: change, detachedFrom: null };
  return { props: { ...detachStyleWrite(node, styles), ...change }, detachedFrom: name };
}

// ---- read-only summaries ----

export function paintSummary(p: unknown): string {
  if (typeof p === "string") return p;
  if (Array.isArray(p)) return p.map(paintSummary).join(", ");
  if (!isObject(p)) return "";
  switch (p.type) {
    case "color":
      return typeof p.color === "string" ? p.color : "Color";
    case "gradient":
      return `${typeof p.gradientType === "string" ? p.gradientType : "linear"} gradient`;
    case "mesh_gradient":
      return "Mesh gradient";
    case "image":
      return "Image";
    case "shader":
      return "Shader";
    default:
      return String(p.type ?? "");
  }
}

export interface BoxLike {
  x: number;
  y: number;
  width: number;
  height: number;
}

const two = (n: number) => (Math.round(n * 100) / 100 + 0).toFixed(2);

export function inspectRows(node: DocNode | null, id: string, box: BoxLike | undefined): [string, string][] {
  const present = (v: unknown) => v !== undefined && v !== null && !(Array.isArray(v) && v.length === 0);
  const radius = node?.cornerRadius;
  const opacity = num(node?.opacity) ?? 1;
  return [
    ["Layer", node ? `${node.name ?? node.type ?? "—"}` : "—"],
    ["Type", typeof node?.type === "string" ? node.type : "—"],
    ["ID", id],
    ["Position", box ? `${two(box.x)}, ${two(box.y)}` : "—"],
    ["Size", box ? `${two(box.width)} × ${two(box.height)}` : "—"],
    ["Radius", present(radius) ? boxText(radius) : "0"],
    ["Fill", present(node?.fill) ? paintSummary(node!.fill) : "None"],
    ["Stroke", present(node?.stroke) ? paintSummary(node!.stroke) : "None"],
    ["Opacity", `${Math.round(opacity * 100)}%`],
  ];
}

// Align inside the parent: x or y = round((parent size − own size) × f).
export const alignIn = (parentSize: number, size: number, f: number): number => Math.round((parentSize - size) * f);
