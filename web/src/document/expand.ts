// Instances shown as their components: a copy of the component with the instance's property
// values, overrides and own members applied. For display only; the document keeps the instance.
import { isObject } from "../util/isObject";

// A node of the page tree as the daemon sends it. Its other members are the document's JSON as
// written, unchecked: flags such as "locked" and "enabled" are read by comparing with true or false.
export interface DocNode {
  id: string;
  type?: string;
  name?: string;
  children?: DocNode[];
  [key: string]: unknown;
}

const kids = (n: DocNode): DocNode[] => (Array.isArray(n.children) ? n.children.filter(isObject) as DocNode[] : []);

export const isInstance = (n: DocNode | null | undefined): boolean => n?.type === "ref";

// Depth first over the given roots (parents before children).
export function findById(roots: DocNode[], id: string): DocNode | null {
  for (const r of roots) {
    if (!isObject(r)) continue;
    if (r.id === id) return r;
    const hit = findById(kids(r), id);
    if (hit) return hit;
  }
  return null;
}

function findParent(roots: DocNode[], id: string, up: DocNode | null = null): DocNode | null | undefined {
  for (const r of roots) {
    if (!isObject(r)) continue;
    if (r.id === id) return up;
    const hit = findParent(kids(r), id, r);
    if (hit !== undefined) return hit;
  }
  return undefined;
}

// A deep copy of JSON data (the document's values are nothing else); several times faster than
// structuredClone on the many small objects of a component, which matters when a page shows
// hundreds of instances.
function copy<T>(v: T): T {
  if (Array.isArray(v)) return v.map(copy) as T;
  if (typeof v === "object" && v !== null) {
    const out: Record<string, unknown> = {};
    for (const k of Object.keys(v)) out[k] = copy((v as Record<string, unknown>)[k]);
    return out as T;
  }
  return v;
}

interface PropertyDef {
  type?: unknown;
  default?: unknown;
}

const fits = (def: PropertyDef, v: unknown): boolean =>
  def.type === "boolean" ? typeof v === "boolean" : typeof v === "string";

// The property values of an instance: its own value when it has the property's type, else the
// default when that has it. A variant's definitions live on its component set.
export function propertyValues(component: DocNode, instance: DocNode, all: DocNode[]): Map<string, unknown> {
  const parent = findParent(all, component.id);
  const holder = parent && parent.componentSet === true ? parent : component;
  const defs = isObject(holder.properties) ? holder.properties : {};
  const given = isObject(instance.properties) ? instance.properties : {};
  const out = new Map<string, unknown>();
  for (const [name, raw] of Object.entries(defs)) {
    if (!isObject(raw)) continue;
    const def = raw as PropertyDef;
    if (name in given && fits(def, given[name])) out.set(name, given[name]);
    else if (fits(def, def.default)) out.set(name, def.default);
  }
  return out;
}

// Bindings below the copy's root, not inside nested instances.
function applyBindings(node: DocNode, values: Map<string, unknown>): void {
  for (const child of kids(node)) {
    const bind = isObject(child.bind) ? child.bind : {};
    for (const [target, prop] of Object.entries(bind)) {
      if (typeof prop !== "string" || !values.has(prop)) continue;
      const v = values.get(prop);
      if (target === "content" && child.type === "text" && typeof v === "string") child.content = v;
      else if (target === "visible" && typeof v === "boolean") {
        if (v) delete child.enabled;
        else child.enabled = false;
      } else if (target === "ref" && isInstance(child) && typeof v === "string" && v !== "") child.ref = v;
    }
    if (!isInstance(child)) applyBindings(child, values);
  }
}

function overrideFor(node: DocNode, overrides: Record<string, unknown>): Record<string, unknown> | null {
  for (const [key, o] of Object.entries(overrides)) {
    if (key === node.id || (typeof node.name === "string" && node.name !== "" && key === node.name) || key.endsWith("/" + node.id)) {
      return isObject(o) ? o : null;
    }
  }
  return null;
}

// Sets members on a node; null removes the member.
function assign(target: Record<string, unknown>, members: Record<string, unknown>, skip: Set<string>): void {
  for (const [k, v] of Object.entries(members)) {
    if (skip.has(k)) continue;
    if (v === null) delete target[k];
    else target[k] = v;
  }
}

const keepId = new Set(["id"]);

function applyOverrides(node: DocNode, overrides: Record<string, unknown>): void {
  const list = node.children;
  if (!Array.isArray(list)) return;
  list.forEach((child, i) => {
    if (!isObject(child)) return;
    const o = overrideFor(child, overrides);
    if (o && "type" in o) {
      const replaced = { ...copy(o), id: child.id } as DocNode;
      list[i] = replaced;
      applyOverrides(replaced, overrides);
      return;
    }
    if (o) assign(child, o, keepId);
    applyOverrides(child, overrides);
  });
}

const instanceOwnSkip = new Set(["type", "ref", "descendants", "children", "properties"]);

// The display copy of an instance under the given instance path; an instance whose component is
// missing shows as itself.
export function expandInstance(instance: DocNode, instancePath: string, all: DocNode[]): DocNode {
  const ref = typeof instance.ref === "string" ? instance.ref : "";
  const component = ref ? findById(all, ref) : null;
  if (!component) return copy(instance);
  const out = copy(component);
  applyBindings(out, propertyValues(component, instance, all));
  delete out.properties;
  if (isObject(instance.descendants)) applyOverrides(out, instance.descendants);
  assign(out, instance, instanceOwnSkip);
  out.id = instancePath;
  out.__instanceOf = component.id;
  return out;
}
