// Effect rows as pure functions: the kinds, new effects, kind changes and the list written back.
import { isObject } from "../util/isObject";

export type EffectKind = "drop" | "inner" | "blur" | "background";
export type Effect = Record<string, unknown>;

export const effectKinds: { value: EffectKind; label: string }[] = [
  { value: "drop", label: "Drop shadow" },
  { value: "inner", label: "Inner shadow" },
  { value: "blur", label: "Layer blur" },
  { value: "background", label: "Background blur" },
];

// One effect or a list, as a list.
export function effectList(v: unknown): unknown[] {
  if (Array.isArray(v)) return v;
  return v === undefined || v === null ? [] : [v];
}

// A list written back; null once empty.
export const effectWrite = (list: unknown[]): unknown[] | null => (list.length === 0 ? null : list);

export function effectKind(e: unknown): EffectKind | null {
  if (!isObject(e)) return null;
  if (e.type === "shadow") {
    if (e.shadowType === "inner") return "inner";
    return e.shadowType === undefined || e.shadowType === "outer" ? "drop" : null;
  }
  if (e.type === "blur") return "blur";
  if (e.type === "background_blur") return "background";
  return null;
}

// The label of an effect the rows have no fields for.
export function otherEffectLabel(e: unknown): string {
  if (!isObject(e)) return "Effect";
  if (e.type === "shadow") return `Shadow (${String(e.shadowType)})`;
  const text = String(e.type ?? "effect").replace(/_/g, " ");
  return text.charAt(0).toUpperCase() + text.slice(1);
}

export function newEffect(kind: EffectKind): Effect {
  switch (kind) {
    case "drop":
    case "inner":
      return { type: "shadow", shadowType: kind === "drop" ? "outer" : "inner", offset: { x: 0, y: 4 }, blur: 4, spread: 0, color: "#00000040" };
    case "blur":
      return { type: "blur", radius: 4 };
    case "background":
      return { type: "background_blur", radius: 8 };
  }
}

const isShadow = (k: EffectKind) => k === "drop" || k === "inner";

// A new kind keeps the blur (as the radius of a blur, and back), the offset, spread and colour
// and a disabled state; the rest comes from the new kind's defaults.
export function changeKind(e: Effect, kind: EffectKind): Effect {
  const out = newEffect(kind);
  for (const k of ["offset", "spread", "color"]) if (e[k] !== undefined) out[k] = e[k];
  const amount = typeof e.blur === "number" ? e.blur : typeof e.radius === "number" ? e.radius : undefined;
  if (amount !== undefined) out[isShadow(kind) ? "blur" : "radius"] = amount;
  if (e.enabled === false) out.enabled = false;
  return out;
}

// Hidden: enabled false; shown: the member removed.
export function withVisible(e: Effect, visible: boolean): Effect {
  const { enabled: _drop, ...rest } = e;
  return visible ? rest : { ...rest, enabled: false };
}
