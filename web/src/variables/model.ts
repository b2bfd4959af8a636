// The document's colour variables and text styles as the Variables tab shows them, and the edit
// operations of its commands. Pure: every function reads the document root it is given.
//
// A variable reference is a whole string value: "$" followed by the name. Renaming, removing and
// counting match whole values only, never text inside a longer string, so "$brand-dark" and a
// text such as "Pay $brand fees" are never touched by a change of "brand".
import type { EditOp } from "../daemon/types";
import type { DocNode } from "../document/expand";
import { normaliseHex } from "../properties/model";
import { resolveVariable } from "../canvas/tools/textValues";
import { isObject } from "../util/isObject";

type Obj = Record<string, unknown>;
const byName = (a: string, b: string) => a.localeCompare(b);

export type Outcome = { ops: EditOp[] } | { refusal: string };

// ---- walking the document ----

// Every node of the document below the root: pages and the layers of every page.
function eachNode(root: Obj | undefined, visit: (node: DocNode) => void): void {
  const stack: unknown[] = Array.isArray(root?.children) ? [...(root.children as unknown[])].reverse() : [];
  while (stack.length) {
    const n = stack.pop();
    if (!isObject(n)) continue;
    visit(n as DocNode);
    if (Array.isArray(n.children)) for (let i = n.children.length - 1; i >= 0; i--) stack.push(n.children[i]);
  }
}

// The members of a node that hold its properties: everything but its id and its children (which
// are nodes of their own and are visited as such).
const nodeSkip = new Set(["id", "children"]);

function collectRefs(v: unknown, into: Set<string>): void {
  if (typeof v === "string") {
    if (v.startsWith("$")) into.add(v.slice(1));
  } else if (Array.isArray(v)) {
    for (const x of v) collectRefs(x, into);
  } else if (isObject(v)) {
    for (const [k, x] of Object.entries(v)) if (k !== "id") collectRefs(x, into);
  }
}

// How many nodes refer to each variable name (a node counts once however often it refers).
export function variableUsage(root: Obj | undefined): Map<string, number> {
  const out = new Map<string, number>();
  const names = new Set<string>();
  eachNode(root, (node) => {
    names.clear();
    for (const [k, v] of Object.entries(node)) if (!nodeSkip.has(k)) collectRefs(v, names);
    for (const n of names) out.set(n, (out.get(n) ?? 0) + 1);
  });
  return out;
}

// The value with every whole string equal to `from` replaced by `to`; the same object when nothing
// matched, so callers can tell what changed.
function replaceWhole(v: unknown, from: string, to: unknown): unknown {
  if (typeof v === "string") return v === from ? to : v;
  if (Array.isArray(v)) {
    let out: unknown[] | null = null;
    v.forEach((x, i) => {
      const y = replaceWhole(x, from, to);
      if (y !== x) {
        out ??= [...v];
        out[i] = y;
      }
    });
    return out ?? v;
  }
  if (isObject(v)) {
    let out: Obj | null = null;
    for (const [k, x] of Object.entries(v)) {
      if (k === "id") continue;
      const y = replaceWhole(x, from, to);
      if (y !== x) {
        out ??= { ...v };
        out[k] = y;
      }
    }
    return out ?? v;
  }
  return v;
}

// One "update" per node that refers to the variable, with the reference replaced in each member
// that holds it (the whole member is written, since an update sets members whole).
export function referenceUpdates(root: Obj | undefined, name: string, to: unknown): EditOp[] {
  const from = "$" + name;
  const ops: EditOp[] = [];
  eachNode(root, (node) => {
    let props: Obj | null = null;
    for (const [k, v] of Object.entries(node)) {
      if (nodeSkip.has(k)) continue;
      const y = replaceWhole(v, from, to);
      if (y !== v) (props ??= {})[k] = y;
    }
    if (props && typeof node.id === "string") ops.push({ op: "update", id: node.id, props });
  });
  return ops;
}

// ---- colour variables ----

export interface ThemedEntry {
  theme: string; // the theme's values joined by "/", or "default"
  value: string;
}

export interface ColourRow {
  name: string;
  colour: string; // the value, or the first entry's value when themed
  themed: ThemedEntry[] | null;
  usage: number;
}

const text = (v: unknown): string => (typeof v === "string" ? v : v === undefined || v === null ? "" : JSON.stringify(v));

export function variablesOf(root: Obj | undefined): Obj {
  return isObject(root?.variables) ? root.variables : {};
}

export function textStylesOf(root: Obj | undefined): Obj {
  return isObject(root?.textStyles) ? root.textStyles : {};
}

export function colourRows(root: Obj | undefined, usage = variableUsage(root)): ColourRow[] {
  const rows: ColourRow[] = [];
  for (const [name, def] of Object.entries(variablesOf(root))) {
    if (!isObject(def) || def.type !== "color") continue;
    const v = def.value;
    if (Array.isArray(v)) {
      const themed = v.map((e): ThemedEntry => {
        const theme = isObject(e) && isObject(e.theme) ? Object.values(e.theme).filter((x) => typeof x === "string") : [];
        return { theme: theme.length ? theme.join("/") : "default", value: text(isObject(e) ? e.value : e) };
      });
      rows.push({ name, colour: themed[0]?.value ?? "", themed, usage: usage.get(name) ?? 0 });
    } else {
      rows.push({ name, colour: text(v), themed: null, usage: usage.get(name) ?? 0 });
    }
  }
  return rows.sort((a, b) => byName(a.name, b.name));
}

export const themedText = (entries: ThemedEntry[]): string =>
  `Themed: ${entries.map((e) => `${e.theme} ${e.value}`).join(", ")}. Agents edit themed values for now.`;

export const usageText = (n: number): string => (n === 0 ? "Unused" : n === 1 ? "1 layer" : `${n} layers`);

export const variableMessages = {
  badName: "Variable names use letters, digits, dots, dashes and underscores.",
  taken: (name: string) => `${name} is already a variable.`,
  themedInUse: (name: string, n: number) =>
    `${name} has a color per theme, and ${n === 1 ? "1 layer uses" : `${n} layers use`} it. Point them at another color first.`,
} as const;

const validName = /^[A-Za-z0-9._-]+$/;

// "color", then "color-2", "color-3" and so on.
export function newVariableName(root: Obj | undefined): string {
  const taken = variablesOf(root);
  if (!("color" in taken)) return "color";
  for (let n = 2; ; n++) if (!(`color-${n}` in taken)) return `color-${n}`;
}

export function newVariable(root: Obj | undefined): EditOp[] {
  return [{ op: "variables", variables: { [newVariableName(root)]: { type: "color", value: "#000000" } } }];
}

export function setColour(name: string, value: string): EditOp[] {
  return [{ op: "variables", variables: { [name]: { type: "color", value } } }];
}

export function renameVariable(root: Obj | undefined, from: string, to: string): Outcome {
  if (to === from) return { ops: [] };
  if (!validName.test(to)) return { refusal: variableMessages.badName };
  const vars = variablesOf(root);
  if (to in vars) return { refusal: variableMessages.taken(to) };
  const def = vars[from];
  if (!isObject(def)) return { ops: [] };
  return { ops: [{ op: "variables", variables: { [from]: null, [to]: def } }, ...referenceUpdates(root, from, "$" + to)] };
}

// A plain variable's references take its colour; a themed one in use has no single colour to
// leave behind and is refused.
export function removeVariable(root: Obj | undefined, name: string, usage = variableUsage(root)): Outcome {
  const def = variablesOf(root)[name];
  if (!isObject(def)) return { ops: [] };
  const used = usage.get(name) ?? 0;
  const drop: EditOp = { op: "variables", variables: { [name]: null } };
  if (used === 0) return { ops: [drop] };
  if (Array.isArray(def.value)) return { refusal: variableMessages.themedInUse(name, used) };
  return { ops: [drop, ...referenceUpdates(root, name, def.value)] };
}

export const matches = (name: string, search: string): boolean => name.toLowerCase().includes(search.trim().toLowerCase());

// ---- text styles ----

export const styleMessages = {
  badName: "Style names cannot be empty or begin with $.",
  taken: (name: string) => `${name} is already a text style.`,
} as const;

export const newStyleDefinition = { fontFamily: "Inter", fontSize: 16, lineHeight: 1.4 } as const;

export function newStyleName(styles: Obj): string {
  if (!("Text style" in styles)) return "Text style";
  for (let n = 2; ; n++) if (!(`Text style ${n}` in styles)) return `Text style ${n}`;
}

export function newStyle(root: Obj | undefined): EditOp[] {
  return [{ op: "textStyles", textStyles: { [newStyleName(textStylesOf(root))]: { ...newStyleDefinition } } }];
}

export function renameStyle(root: Obj | undefined, from: string, to: string): Outcome {
  if (to === from) return { ops: [] };
  if (to.trim() === "" || to.startsWith("$")) return { refusal: styleMessages.badName };
  if (to in textStylesOf(root)) return { refusal: styleMessages.taken(to) };
  return { ops: [{ op: "textStyles", rename: { from, to } }] };
}

export const removeStyle = (name: string): EditOp[] => [{ op: "textStyles", textStyles: { [name]: null } }];

// A style field's change: the whole style written back; undefined removes the key.
export function changeStyle(name: string, style: Obj, key: string, value: unknown): EditOp[] {
  const next: Obj = { ...style };
  if (value === undefined) delete next[key];
  else next[key] = value;
  return [{ op: "textStyles", textStyles: { [name]: next } }];
}

// The uses of each style: nodes that name it (text nodes and instances of text components), the
// instance overrides that name it, and nodes inside overrides that replace a layer.
export function styleUsage(root: Obj | undefined): Map<string, number> {
  const out = new Map<string, number>();
  const count = (o: Obj) => {
    if (typeof o.textStyle === "string") out.set(o.textStyle, (out.get(o.textStyle) ?? 0) + 1);
  };
  const walkOverrides = (node: Obj) => {
    if (!isObject(node.descendants)) return;
    for (const o of Object.values(node.descendants)) {
      if (!isObject(o)) continue;
      if ("type" in o) walkReplacement(o);
      else count(o);
    }
  };
  const walkReplacement = (n: Obj) => {
    count(n);
    walkOverrides(n);
    if (Array.isArray(n.children)) for (const c of n.children) if (isObject(c)) walkReplacement(c);
  };
  eachNode(root, (node) => {
    count(node);
    walkOverrides(node);
  });
  return out;
}

export interface StyleRow {
  name: string;
  label: string; // the part after the group
  style: Obj;
  usage: number;
}

export interface StyleGroup {
  group: string; // "" for styles without a "/"
  styles: StyleRow[];
}

// Styles sorted by name and grouped under the part of the name before its last "/".
export function styleGroups(root: Obj | undefined, search = "", usage = styleUsage(root)): StyleGroup[] {
  const groups = new Map<string, StyleRow[]>();
  const names = Object.keys(textStylesOf(root)).sort(byName);
  for (const name of names) {
    if (!matches(name, search)) continue;
    const style = textStylesOf(root)[name];
    const cut = name.lastIndexOf("/");
    const group = cut < 0 ? "" : name.slice(0, cut);
    const row: StyleRow = { name, label: cut < 0 ? name : name.slice(cut + 1), style: isObject(style) ? style : {}, usage: usage.get(name) ?? 0 };
    const list = groups.get(group);
    if (list) list.push(row);
    else groups.set(group, [row]);
  }
  return [...groups.entries()].map(([group, styles]) => ({ group, styles }));
}

const shown = (v: unknown, variables: Obj): string => {
  const r = resolveVariable(v, variables);
  return typeof r === "string" || typeof r === "number" ? String(r) : "";
};

// "<family> · <size>[/<line height>] · <weight>", values bound to variables resolved.
export function styleSummary(style: Obj, variables: Obj): string {
  const family = shown(style.fontFamily, variables) || "Inter";
  const size = shown(style.fontSize, variables) || "14";
  const lh = shown(style.lineHeight, variables);
  const weight = shown(style.fontWeight, variables) || "400";
  return `${family} · ${size}${lh ? `/${lh}` : ""} · ${weight}`;
}

export const isBound = (v: unknown): v is string => typeof v === "string" && v.startsWith("$");

// A plain colour for the colour field: normalised when it is hex, else as given.
export const colourText = (v: string): string => normaliseHex(v) ?? v;
