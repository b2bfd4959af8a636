// The paint editor's rules as pure functions: which paint a fill or stroke holds, switching
// between solid and gradient types, gradient stops and the preview's CSS, and image previews.
import { normaliseHex, variableColour } from "./model";
import { isObject } from "../util/isObject";

export type PaintType = "Solid" | "Linear" | "Radial" | "Angular";
export type GradientType = "linear" | "radial" | "angular";
export type Paint = unknown;

export interface Stop {
  color: string;
  position: number;
}

export const defaultSolid = "#D9D9D9";

export const paintTypes: { value: PaintType; label: string }[] = [
  { value: "Solid", label: "Solid" },
  { value: "Linear", label: "Linear" },
  { value: "Radial", label: "Radial" },
  { value: "Angular", label: "Angular" },
];

const gradientOf: Record<Exclude<PaintType, "Solid">, GradientType> = { Linear: "linear", Radial: "radial", Angular: "angular" };

// A fill or stroke without a paint: absent, null or an empty list.
export const hasPaint = (v: unknown) => v !== undefined && v !== null && !(Array.isArray(v) && v.length === 0);

// What the editor edits: the value itself, or the only paint of a one-paint list (written back
// as a list). Longer lists are not edited here.
export function editable(v: unknown): { paint: Paint; list: boolean } | null {
  if (Array.isArray(v)) return v.length === 1 ? { paint: v[0], list: true } : null;
  return { paint: v, list: false };
}

export const writeBack = (paint: Paint, list: boolean): Paint => (list ? [paint] : paint);

// A hex text or "$name", possibly wrapped as {type "color", color}.
export function solidColour(p: Paint): string | null {
  if (typeof p === "string") return p;
  if (isObject(p) && p.type === "color" && typeof p.color === "string") return p.color;
  return null;
}

export const isGradient = (p: Paint): p is Record<string, unknown> => isObject(p) && p.type === "gradient";
export const isImage = (p: Paint): p is Record<string, unknown> => isObject(p) && p.type === "image";
const disabled = (p: Paint) => isObject(p) && p.enabled === false;

export function gradientType(p: Record<string, unknown>): GradientType {
  return p.gradientType === "radial" || p.gradientType === "angular" ? p.gradientType : "linear";
}

// The type select's value; null for paints only summarised (images have their own editor).
export function paintType(p: Paint): PaintType | null {
  if (solidColour(p) !== null) return "Solid";
  if (isGradient(p)) {
    const t = gradientType(p);
    return t === "radial" ? "Radial" : t === "angular" ? "Angular" : "Linear";
  }
  return null;
}

// A new colour for a solid, keeping its wrapper (and with it a disabled state).
export function withSolidColour(p: Paint, colour: string): Paint {
  return isObject(p) ? { ...p, color: colour } : colour;
}

// The transparent end of a new gradient: the colour with alpha 00, or white for a variable.
function transparentOf(colour: string): string {
  const hex = colour.startsWith("$") ? null : normaliseHex(colour);
  return hex ? `${hex.slice(0, 7)}00` : "#FFFFFF00";
}

export function switchType(p: Paint, to: PaintType): Paint {
  const off = disabled(p);
  const keepOff = <T extends Record<string, unknown>>(o: T) => (off ? { ...o, enabled: false } : o);
  if (to === "Solid") {
    if (solidColour(p) !== null) return p;
    const first = isGradient(p) ? stopsOf(p)[0]?.color : undefined;
    const colour = first ?? defaultSolid;
    return off ? { type: "color", color: colour, enabled: false } : colour;
  }
  const type = gradientOf[to];
  if (isGradient(p)) return { ...p, gradientType: type };
  const colour = solidColour(p) ?? defaultSolid;
  return keepOff({
    type: "gradient",
    gradientType: type,
    colors: [{ color: colour, position: 0 }, { color: transparentOf(colour), position: 1 }],
    rotation: 0,
  });
}

// ---- stops ----

const round2 = (v: number) => Math.round(v * 100) / 100;

// Sorted by position; a stop without a position takes its evenly spread place in the list.
export function stopsOf(p: Record<string, unknown>): Stop[] {
  const raw = Array.isArray(p.colors) ? p.colors : [];
  const n = raw.length;
  const stops = raw.map((s, i) => {
    const o = isObject(s) ? s : {};
    const pos = typeof o.position === "number" && Number.isFinite(o.position) ? o.position : n > 1 ? i / (n - 1) : 0;
    return { ...o, color: typeof o.color === "string" ? o.color : "#000000", position: pos } as Stop;
  });
  return stops.sort((a, b) => a.position - b.position);
}

// A new stop in the middle of the widest gap (the stretches before the first stop from 0 and
// after the last up to 1 count too), coloured like the stop before it.
export function addStop(stops: Stop[]): Stop[] {
  if (stops.length === 0) return [{ color: "#000000", position: 0 }];
  const edges = [0, ...stops.map((s) => s.position), 1];
  let widest = 0;
  for (let i = 1; i < edges.length - 1; i++) if (edges[i + 1] - edges[i] > edges[widest + 1] - edges[widest]) widest = i;
  const position = round2((edges[widest] + edges[widest + 1]) / 2);
  const before = stops[Math.max(0, widest - 1)];
  const next = [...stops, { color: before.color, position }];
  return next.sort((a, b) => a.position - b.position);
}

export const canRemoveStop = (stops: Stop[]) => stops.length > 2;

export function removeStop(stops: Stop[], index: number): Stop[] {
  return canRemoveStop(stops) ? stops.filter((_, i) => i !== index) : stops;
}

export function changeStop(stops: Stop[], index: number, change: Partial<Stop>): Stop[] {
  const next = stops.map((s, i) => (i === index ? { ...s, ...change } : s));
  return next.sort((a, b) => a.position - b.position);
}

export const withStops = (p: Record<string, unknown>, stops: Stop[]): Record<string, unknown> => ({ ...p, colors: stops });

// ---- preview ----

const fnum = (v: number) => String(Math.round(v * 1000) / 1000 + 0);

// The preview swatch's background: linear at the rotation + 180° (rotation 0 runs top to
// bottom), radial, or conic from the rotation; variables shown by their colour.
export function gradientCss(p: Record<string, unknown>, variables?: Record<string, unknown> | null): string {
  const colour = (c: string) => (c.startsWith("$") ? (variableColour(c.slice(1), variables) ?? "transparent") : c);
  const stops = stopsOf(p).map((s) => `${colour(s.color)} ${(s.position * 100).toFixed(1)}%`).join(", ");
  const rotation = typeof p.rotation === "number" && Number.isFinite(p.rotation) ? p.rotation : 0;
  switch (gradientType(p)) {
    case "radial":
      return `radial-gradient(${stops})`;
    case "angular":
      return `conic-gradient(from ${fnum(rotation)}deg, ${stops})`;
    default:
      return `linear-gradient(${fnum(rotation + 180)}deg, ${stops})`;
  }
}

// ---- images ----

export const imageModes = [
  { value: "cover", label: "Cover" },
  { value: "contain", label: "Contain" },
  { value: "stretch", label: "Stretch" },
];

// Addresses the browser loads as they are; anything else is an asset of the document, fetched
// through the assets route. Empty without an address.
export function imagePreviewSrc(url: unknown, assetAddress: (url: string) => string): string | null {
  if (typeof url !== "string" || url === "") return null;
  return /^(?:https?:|data:|blob:)/i.test(url) ? url : assetAddress(url);
}
