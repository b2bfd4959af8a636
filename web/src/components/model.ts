// Components, component sets with their variants, component properties and the bindings that
// connect them: what the properties panel's component sections show, and the edit operations of their
// commands. Pure: every function reads the whole document (`all`, the root as a one-element list).
import type { EditOp } from "../daemon/types";
import { findById, isInstance, type DocNode } from "../document/expand";
import { isObject } from "../util/isObject";

type Obj = Record<string, unknown>;
const kids = (n: DocNode | null | undefined): DocNode[] =>
  n && Array.isArray(n.children) ? (n.children.filter(isObject) as DocNode[]) : [];

export type Outcome = { ops: EditOp[] } | { refusal: string };

// ---- where a node sits ----

export interface Place {
  node: DocNode;
  parent: DocNode | null; // null for the root
  index: number;
}

// Every node of the document by id, with its parent and index. Built once per render.
export function placeIndex(all: DocNode[]): Map<string, Place> {
  const out = new Map<string, Place>();
  const walk = (list: DocNode[], parent: DocNode | null) => {
    list.forEach((node, index) => {
      if (!isObject(node)) return;
      // The root has no id of its own; its pages and layers do.
      if (typeof node.id === "string") out.set(node.id, { node, parent, index });
      walk(kids(node), node);
    });
  };
  walk(all, null);
  return out;
}

export const isSet = (n: DocNode | null | undefined): boolean => n?.componentSet === true;
export const isComponent = (n: DocNode | null | undefined): boolean => n?.reusable === true && !isInstance(n);

// The set a component belongs to, or null.
export function setOf(places: Map<string, Place>, id: string): DocNode | null {
  const p = places.get(id);
  return p?.parent && isSet(p.parent) ? p.parent : null;
}

// Where a component's property definitions live: on its set when it is a variant.
export function holderOf(places: Map<string, Place>, component: DocNode): DocNode {
  if (isSet(component)) return component;
  return setOf(places, component.id) ?? component;
}

export type PropertyType = "text" | "boolean" | "instance";

export interface PropertyDef {
  name: string;
  type: PropertyType | string;
  default: unknown;
}

export function propertyDefs(holder: DocNode | null): PropertyDef[] {
  const defs = holder && isObject(holder.properties) ? holder.properties : {};
  const out: PropertyDef[] = [];
  for (const [name, d] of Object.entries(defs)) {
    if (isObject(d)) out.push({ name, type: typeof d.type === "string" ? d.type : "", default: d.default });
  }
  return out;
}

export const fits = (type: string, v: unknown): boolean =>
  type === "boolean" ? typeof v === "boolean" : (type === "text" || type === "instance") && typeof v === "string";

// ---- variants ----

// A variant's values by property, as texts.
export const variantMap = (n: DocNode): Record<string, string> => {
  const out: Record<string, string> = {};
  if (isObject(n.variant)) for (const [k, v] of Object.entries(n.variant)) out[k] = typeof v === "string" ? v : String(v);
  return out;
};

// "key=value" pairs joined by ", ".
export const variantName = (map: Record<string, string>): string =>
  Object.entries(map).map(([k, v]) => `${k}=${v}`).join(", ");

export const variantsOf = (set: DocNode): DocNode[] => kids(set).filter(isComponent);

export interface VariantProperty {
  name: string;
  values: string[];
}

// The set's variant properties in order of first appearance, each with its values in order.
export function variantProperties(set: DocNode): VariantProperty[] {
  const props = new Map<string, string[]>();
  for (const v of variantsOf(set)) {
    for (const [k, val] of Object.entries(variantMap(v))) {
      const list = props.get(k) ?? [];
      if (!list.includes(val)) list.push(val);
      props.set(k, list);
    }
  }
  return [...props.entries()].map(([name, values]) => ({ name, values }));
}

// Variants that share all their values, one sentence per group.
export function identicalVariants(set: DocNode): string[] {
  const names = variantProperties(set).map((p) => p.name);
  const groups = new Map<string, string[]>();
  for (const v of variantsOf(set)) {
    const map = variantMap(v);
    const key = JSON.stringify(names.map((n) => map[n] ?? null));
    const label = typeof v.name === "string" && v.name !== "" ? v.name : v.id;
    groups.set(key, [...(groups.get(key) ?? []), label]);
  }
  return [...groups.values()].filter((g) => g.length > 1).map((g) => `${g.join(" and ")} have the same values; give each variant its own.`);
}

const writeVariant = (v: DocNode, map: Record<string, string>): EditOp => ({
  op: "update", id: v.id, props: { variant: map, name: variantName(map) },
});

// A map with one key renamed in its place.
function renameKey<T>(map: Record<string, T>, from: string, to: string): Record<string, T> {
  const out: Record<string, T> = {};
  for (const [k, v] of Object.entries(map)) out[k === from ? to : k] = v;
  return out;
}

export function renameVariantProperty(set: DocNode, from: string, to: string): EditOp[] {
  const name = to.trim();
  if (name === "" || name === from || variantProperties(set).some((p) => p.name === name)) return [];
  return variantsOf(set).filter((v) => from in variantMap(v)).map((v) => writeVariant(v, renameKey(variantMap(v), from, name)));
}

// "Property <n>" with the first free number from the count + 1, "Default" on every variant.
export function addVariantProperty(set: DocNode): EditOp[] {
  const props = variantProperties(set);
  const taken = new Set(props.map((p) => p.name));
  let n = props.length + 1;
  while (taken.has(`Property ${n}`)) n++;
  const name = `Property ${n}`;
  return variantsOf(set).map((v) => writeVariant(v, { ...variantMap(v), [name]: "Default" }));
}

export function setVariantValue(variant: DocNode, property: string, value: string): EditOp[] {
  const v = value.trim();
  const map = variantMap(variant);
  if (v === "" || map[property] === v) return [];
  return [writeVariant(variant, { ...map, [property]: v })];
}

// A copy of a component for a new variant: no ids anywhere (the copy gets its own) and no place.
function variantCopy(component: DocNode, map: Record<string, string>): Obj {
  const strip = (n: Obj): Obj => {
    const out: Obj = {};
    for (const [k, v] of Object.entries(n)) {
      if (k === "id") continue;
      out[k] = k === "children" && Array.isArray(v) ? v.map((c) => (isObject(c) ? strip(c) : c)) : structuredClone(v);
    }
    return out;
  };
  const copy = strip(component);
  delete copy.x;
  delete copy.y;
  delete copy.properties;
  return { ...copy, reusable: true, variant: map, name: variantName(map) };
}

// "Variant <n>" with the first number from 2 that no variant of the set uses for that property.
function freeVariantValue(set: DocNode, property: string): string {
  const used = new Set(variantsOf(set).map((v) => variantMap(v)[property]));
  for (let n = 2; ; n++) if (!used.has(`Variant ${n}`)) return `Variant ${n}`;
}

export function addVariantInSet(set: DocNode, variant: DocNode): EditOp[] {
  const first = variantProperties(set)[0]?.name ?? "Property 1";
  const map = { ...variantMap(variant), [first]: freeVariantValue(set, first) };
  const index = kids(set).findIndex((c) => c.id === variant.id);
  return [{ op: "insert", parent: set.id, index: index + 1, node: variantCopy(variant, map) }];
}

export const setFrame = {
  type: "frame", componentSet: true, layout: "horizontal", gap: 20, padding: 20, stroke: "#9747FF", strokeWidth: 1, cornerRadius: 5,
} as const;

// A standalone component becomes the first variant of a new set in its place, and a copy the
// second. Its property definitions move to the set, where the variants' definitions live, so its
// instances keep their values.
export function addVariantStandalone(component: DocNode, parentId: string, index: number): EditOp[] {
  const name = typeof component.name === "string" && component.name !== "" ? component.name : "Component";
  const set: Obj = { ...setFrame, name };
  if (component.x !== undefined && component.x !== null) set.x = component.x;
  if (component.y !== undefined && component.y !== null) set.y = component.y;
  if (isObject(component.properties)) set.properties = component.properties;
  const first = { "Property 1": "Default" };
  const own: Obj = { variant: first, name: variantName(first), x: null, y: null };
  if (isObject(component.properties)) own.properties = null;
  return [
    { op: "insert", parent: parentId, index, node: set },
    { op: "move", id: component.id, parent: "$0" },
    { op: "update", id: component.id, props: own },
    { op: "insert", parent: "$0", node: variantCopy(component, { "Property 1": "Variant 2" }) },
  ];
}

export interface VariantChoice {
  property: string;
  value: string; // the instance's current value ("" when its variant lacks it)
  options: string[];
}

// One select per property of the instance's set.
export function instanceVariantChoices(set: DocNode, current: DocNode): VariantChoice[] {
  const map = variantMap(current);
  return variantProperties(set).map((p) => ({ property: p.name, value: map[p.name] ?? "", options: p.values }));
}

// The variant whose values all match the current ones with the new value, else the first variant
// with that value.
export function switchVariant(set: DocNode, current: DocNode, property: string, value: string): string | null {
  const want = { ...variantMap(current), [property]: value };
  const names = variantProperties(set).map((p) => p.name);
  const list = variantsOf(set);
  const exact = list.find((v) => {
    const m = variantMap(v);
    return names.every((n) => m[n] === want[n]);
  });
  const target = exact ?? list.find((v) => variantMap(v)[property] === value);
  return target && target.id !== current.id ? target.id : null;
}

// ---- component properties ----

export const propertyButtons: { type: PropertyType; label: string; name: string }[] = [
  { type: "text", label: "Text", name: "Text" },
  { type: "boolean", label: "Boolean", name: "Show" },
  { type: "instance", label: "Instance", name: "Instance" },
];

// The base name, else with " 2", " 3" and so on appended.
export function uniqueName(base: string, taken: Iterable<string>): string {
  const set = new Set(taken);
  if (!set.has(base)) return base;
  for (let n = 2; ; n++) if (!set.has(`${base} ${n}`)) return `${base} ${n}`;
}

// The components of the document (not sets), with the names shown in component selects.
export function componentChoices(all: DocNode[]): { id: string; name: string }[] {
  const out: { id: string; name: string }[] = [];
  const walk = (list: DocNode[]) => {
    for (const n of list) {
      if (!isObject(n)) continue;
      if (isComponent(n) && !isSet(n) && typeof n.id === "string") out.push({ id: n.id, name: typeof n.name === "string" && n.name !== "" ? n.name : n.id });
      walk(kids(n));
    }
  };
  walk(all);
  return out;
}

// The components that belong to the holder: itself, or the variants of a set.
const ownComponents = (holder: DocNode): Set<string> => new Set(isSet(holder) ? variantsOf(holder).map((v) => v.id) : [holder.id]);

export function otherComponents(all: DocNode[], holder: DocNode): { id: string; name: string }[] {
  const own = ownComponents(holder);
  return componentChoices(all).filter((c) => !own.has(c.id));
}

export function addProperty(all: DocNode[], holder: DocNode, type: PropertyType): EditOp[] {
  const button = propertyButtons.find((b) => b.type === type)!;
  const defs = isObject(holder.properties) ? holder.properties : {};
  const name = uniqueName(button.name, Object.keys(defs));
  const def = type === "text" ? "Text" : type === "boolean" ? true : (otherComponents(all, holder)[0]?.id ?? "");
  return [{ op: "update", id: holder.id, props: { properties: { ...defs, [name]: { type, default: def } } } }];
}

export function setPropertyDefault(holder: DocNode, name: string, value: unknown): EditOp[] {
  const defs = isObject(holder.properties) ? holder.properties : {};
  const def = defs[name];
  if (!isObject(def)) return [];
  return [{ op: "update", id: holder.id, props: { properties: { ...defs, [name]: { ...def, default: value } } } }];
}

// Nodes inside the holder's components whose bindings can name its properties: every descendant
// of each component, not inside nested instances.
function boundDescendants(holder: DocNode, visit: (node: DocNode) => void): void {
  const walk = (n: DocNode) => {
    for (const c of kids(n)) {
      visit(c);
      if (!isInstance(c)) walk(c);
    }
  };
  if (isSet(holder)) for (const v of variantsOf(holder)) walk(v);
  else walk(holder);
}

// Every instance of the holder's components anywhere in the document.
function instancesOf(all: DocNode[], holder: DocNode): DocNode[] {
  const own = ownComponents(holder);
  const out: DocNode[] = [];
  const walk = (list: DocNode[]) => {
    for (const n of list) {
      if (!isObject(n)) continue;
      if (isInstance(n) && typeof n.ref === "string" && own.has(n.ref)) out.push(n);
      walk(kids(n));
    }
  };
  walk(all);
  return out;
}

// The operations that carry a property's rename (to a name) or removal (to null) to the bindings
// of the components and the values of every instance. A map left empty is written as null.
function followProperty(all: DocNode[], holder: DocNode, from: string, to: string | null): EditOp[] {
  const ops: EditOp[] = [];
  boundDescendants(holder, (n) => {
    if (!isObject(n.bind)) return;
    const bind = n.bind as Record<string, unknown>;
    if (!Object.values(bind).includes(from)) return;
    const next: Obj = {};
    for (const [target, prop] of Object.entries(bind)) {
      if (prop !== from) next[target] = prop;
      else if (to !== null) next[target] = to;
    }
    ops.push({ op: "update", id: n.id, props: { bind: Object.keys(next).length ? next : null } });
  });
  for (const inst of instancesOf(all, holder)) {
    if (!isObject(inst.properties) || !(from in inst.properties)) continue;
    const given = inst.properties;
    let next: Obj;
    if (to === null) {
      next = { ...given };
      delete next[from];
    } else {
      next = renameKey(given, from, to);
    }
    ops.push({ op: "update", id: inst.id, props: { properties: Object.keys(next).length ? next : null } });
  }
  return ops;
}

export function renameProperty(all: DocNode[], holder: DocNode, from: string, to: string): EditOp[] {
  const name = to.trim();
  const defs = isObject(holder.properties) ? holder.properties : {};
  if (name === "" || name === from || name in defs || !(from in defs)) return [];
  return [{ op: "update", id: holder.id, props: { properties: renameKey(defs, from, name) } }, ...followProperty(all, holder, from, name)];
}

export function removeProperty(all: DocNode[], holder: DocNode, name: string): EditOp[] {
  const defs = isObject(holder.properties) ? { ...holder.properties } : {};
  if (!(name in defs)) return [];
  delete defs[name];
  return [{ op: "update", id: holder.id, props: { properties: Object.keys(defs).length ? defs : null } }, ...followProperty(all, holder, name, null)];
}

// ---- bindings of a component's descendants ----

export type BindTarget = "content" | "visible" | "ref";

export const bindTargets: { target: BindTarget; label: string; type: PropertyType }[] = [
  { target: "content", label: "Content property", type: "text" },
  { target: "visible", label: "Visible property", type: "boolean" },
  { target: "ref", label: "Instance property", type: "instance" },
];

// The targets a node offers: content for text, visible for all, instance swap for instances.
export const targetsFor = (node: DocNode): typeof bindTargets =>
  bindTargets.filter((t) => (t.target === "content" ? node.type === "text" : t.target === "ref" ? isInstance(node) : true));

// The nearest component above a node (not the node itself), or null.
export function owningComponent(places: Map<string, Place>, id: string): DocNode | null {
  for (let p = places.get(id)?.parent ?? null; p; p = places.get(p.id)?.parent ?? null) {
    if (isComponent(p) && !isSet(p)) return p;
  }
  return null;
}

// A binding set, or removed with "" (an empty map is written as null).
export function setBinding(node: DocNode, target: BindTarget, property: string): EditOp[] {
  const bind: Obj = isObject(node.bind) ? { ...node.bind } : {};
  if ((bind[target] ?? "") === property) return [];
  if (property === "") delete bind[target];
  else bind[target] = property;
  return [{ op: "update", id: node.id, props: { bind: Object.keys(bind).length ? bind : null } }];
}

// ---- an instance's property values ----

export function instanceValue(def: PropertyDef, instance: DocNode): unknown {
  const given = isObject(instance.properties) ? instance.properties[def.name] : undefined;
  if (fits(def.type, given)) return given;
  return fits(def.type, def.default) ? def.default : def.type === "boolean" ? false : "";
}

export function setInstanceValue(instance: DocNode, name: string, value: unknown): EditOp[] {
  const given = isObject(instance.properties) ? instance.properties : {};
  if (given[name] === value) return [];
  return [{ op: "update", id: instance.id, props: { properties: { ...given, [name]: value } } }];
}

// The component an instance shows, its holder of definitions and its set (when a variant).
export function instanceSource(all: DocNode[], places: Map<string, Place>, instance: DocNode) {
  const component = typeof instance.ref === "string" ? findById(all, instance.ref) : null;
  if (!component) return null;
  return { component, holder: holderOf(places, component), set: setOf(places, component.id) };
}
