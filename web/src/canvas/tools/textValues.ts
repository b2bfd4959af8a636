// The values a text node shows: its own text properties, else its text style's, with "$name"
// resolved through the document's variables (a themed variable gives its first entry's value).
import { isObject } from "../../util/isObject";

export const textStyleKeys = [
  "fontFamily", "fontSize", "fontWeight", "fontStyle", "lineHeight", "letterSpacing", "underline", "strikethrough",
] as const;

export type TextStyleKey = (typeof textStyleKeys)[number];

export interface TextContext {
  variables?: Record<string, unknown> | null;
  textStyles?: Record<string, unknown> | null;
}

// One value through the variables; unknown names and non-references come back unchanged.
export function resolveVariable(v: unknown, variables: Record<string, unknown> | null | undefined): unknown {
  if (typeof v !== "string" || !v.startsWith("$") || !variables) return v;
  const def = variables[v.slice(1)];
  if (!isObject(def)) return v;
  const value = def.value;
  if (!Array.isArray(value)) return value;
  if (value.length === 0) return value;
  const first = value[0];
  return isObject(first) ? (first.value ?? null) : value;
}

export function effectiveTextValue(node: Record<string, unknown>, key: TextStyleKey, ctx: TextContext): unknown {
  let v = node[key];
  if (v === undefined || v === null) {
    const styleName = node.textStyle;
    const style = typeof styleName === "string" && isObject(ctx.textStyles) ? ctx.textStyles[styleName] : undefined;
    v = isObject(style) ? style[key] : undefined;
  }
  if (v === null) v = undefined;
  return resolveVariable(v, ctx.variables);
}

export function effectiveTextValues(node: Record<string, unknown>, ctx: TextContext): Partial<Record<TextStyleKey, unknown>> {
  const out: Partial<Record<TextStyleKey, unknown>> = {};
  for (const k of textStyleKeys) {
    const v = effectiveTextValue(node, k, ctx);
    if (v !== undefined) out[k] = v;
  }
  return out;
}

const hexColour = /^#(?:[0-9a-f]{3,4}|[0-9a-f]{6}|[0-9a-f]{8})$/i;

// The node's solid fill colour, else black.
export function solidFill(fill: unknown, variables?: Record<string, unknown> | null): string {
  let f = fill;
  if (Array.isArray(f)) f = f.length === 1 ? f[0] : undefined;
  if (isObject(f)) f = f.type === "color" && f.enabled !== false ? f.color : undefined;
  f = resolveVariable(f, variables);
  return typeof f === "string" && hexColour.test(f) ? f : "#000000";
}

// The first family of a comma list, quotes removed.
export function firstFamily(family: string): string {
  return (family.split(",")[0] ?? "").trim().replace(/^["']|["']$/g, "").trim();
}

export const fontFallback = "Inter, system-ui, sans-serif";

export function fontStack(family: unknown): string {
  if (typeof family !== "string" || family.trim() === "") return fontFallback;
  return `"${firstFamily(family)}", ${fontFallback}`;
}

const num = (v: unknown): number | null => {
  if (typeof v === "number" && Number.isFinite(v)) return v;
  if (typeof v === "string" && v.trim() !== "" && Number.isFinite(Number(v))) return Number(v);
  return null;
};

export interface EditorTypography {
  fontSize: number; // screen px
  fontFamily: string;
  fontWeight: string;
  fontStyle: string;
  lineHeight: string;
  letterSpacing: number; // screen px
  textAlign: string;
  color: string;
  textDecoration: string;
  wrap: boolean;
}

// How the in-place editor draws a text node at a zoom.
export function editorTypography(node: Record<string, unknown>, ctx: TextContext, zoom: number): EditorTypography {
  const v = effectiveTextValues(node, ctx);
  const size = num(v.fontSize) ?? 14;
  const weight = v.fontWeight === undefined ? "400" : String(v.fontWeight);
  const lh = num(v.lineHeight);
  const ls = num(v.letterSpacing) ?? 0;
  const align = typeof node.textAlign === "string" && node.textAlign !== "" ? node.textAlign : "left";
  const deco = [v.underline === true ? "underline" : "", v.strikethrough === true ? "line-through" : ""].filter(Boolean).join(" ");
  const growth = typeof node.textGrowth === "string" ? node.textGrowth : "auto";
  return {
    fontSize: size * zoom,
    fontFamily: fontStack(v.fontFamily),
    fontWeight: weight,
    fontStyle: typeof v.fontStyle === "string" && v.fontStyle !== "" ? v.fontStyle : "normal",
    lineHeight: lh === null ? "normal" : String(lh),
    letterSpacing: ls * zoom,
    textAlign: align,
    color: solidFill(node.fill, ctx.variables),
    textDecoration: deco || "none",
    wrap: growth !== "auto",
  };
}
