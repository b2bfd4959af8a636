// Layers pasted into another document arrive as stored nodes, and what they point at outside
// themselves does not come along by itself: prototype links name frames of the document they came
// from, image fills name files in its asset folder, and text styles and "$" variables name
// definitions in its root. This makes the nodes fit the document they are pasted into.
import type { DocNode } from "../document/expand";
import { pagesOf } from "../document/pages";

type Json = unknown;
type Obj = Record<string, Json>;

const isObj = (v: Json): v is Obj => v !== null && typeof v === "object" && !Array.isArray(v);

// The variable and text style definitions copied layers use, taken from their document.
export interface Definitions {
  variables: Obj;
  textStyles: Obj;
}

function eachValue(v: Json, visit: (key: string, value: Json, holder: Obj) => void): void {
  if (Array.isArray(v)) {
    for (const x of v) eachValue(x, visit);
    return;
  }
  if (!isObj(v)) return;
  for (const [k, x] of Object.entries(v)) {
    visit(k, x, v);
    eachValue(x, visit);
  }
}

// Every object at any depth, inside objects and lists alike.
function eachObject(v: Json, visit: (o: Obj) => void): void {
  if (Array.isArray(v)) v.forEach((x) => eachObject(x, visit));
  else if (isObj(v)) {
    visit(v);
    Object.values(v).forEach((x) => eachObject(x, visit));
  }
}

function strings(v: Json, out: (s: string) => void): void {
  if (typeof v === "string") out(v);
  else if (Array.isArray(v)) v.forEach((x) => strings(x, out));
  else if (isObj(v)) Object.values(v).forEach((x) => strings(x, out));
}

// The definitions that nodes use, through their values, their text styles and the variables
// those name in turn; only names the document defines count (a text such as "$5 off" names none).
export function usedDefinitions(nodes: DocNode[], root: Obj | null): Definitions {
  const out: Definitions = { variables: {}, textStyles: {} };
  if (!root) return out;
  const vars = isObj(root.variables) ? root.variables : {};
  const styles = isObj(root.textStyles) ? root.textStyles : {};
  const pending: Json[] = [...nodes];
  const useString = (s: string) => {
    if (!s.startsWith("$")) return;
    const name = s.slice(1);
    if (name in vars && !(name in out.variables)) {
      out.variables[name] = structuredClone(vars[name]);
      pending.push(vars[name]);
    }
  };
  while (pending.length > 0) {
    const v = pending.pop();
    strings(v, useString);
    eachValue(v, (key, value) => {
      if (key !== "textStyle" || typeof value !== "string" || !(value in styles) || value in out.textStyles) return;
      out.textStyles[value] = structuredClone(styles[value]);
      pending.push(styles[value]);
    });
  }
  return out;
}

// The copied definitions the target document lacks; those it has under the same name stay its own.
export function missingDefinitions(used: Definitions, target: Obj): Definitions {
  const vars = isObj(target.variables) ? target.variables : {};
  const styles = isObj(target.textStyles) ? target.textStyles : {};
  const pick = (from: Obj, have: Obj) => Object.fromEntries(Object.entries(from).filter(([k]) => !(k in have)));
  return { variables: pick(used.variables, vars), textStyles: pick(used.textStyles, styles) };
}

function findNode(v: Json, id: string): Obj | null {
  if (Array.isArray(v)) {
    for (const x of v) {
      const f = findNode(x, id);
      if (f) return f;
    }
    return null;
  }
  if (!isObj(v)) return null;
  if (v.id === id) return v;
  return Array.isArray(v.children) ? findNode(v.children, id) : null;
}

// The frames a prototype link of the document may open: the top-level frames of every page (or
// instances of a frame component there), never a component itself.
export function linkTargets(root: Obj): Set<string> {
  const out = new Set<string>();
  for (const page of pagesOf(root)) {
    for (const n of page.children) {
      if (!isObj(n) || typeof n.id !== "string" || n.reusable === true) continue;
      if (n.type === "frame") out.add(n.id);
      else if (n.type === "ref" && typeof n.ref === "string" && findNode(root.children, n.ref)?.type === "frame") out.add(n.id);
    }
  }
  return out;
}

const opens = (r: Obj) => r.action === "navigate" || r.action === "overlay";

// The nodes without the links whose frame the document does not hold, and how many went. A layer
// left without links loses its "reactions" member.
export function keepLinks(nodes: DocNode[], targets: Set<string>): { nodes: DocNode[]; dropped: number } {
  const copy = structuredClone(nodes);
  let dropped = 0;
  eachValue(copy, (key, value, holder) => {
    if (key !== "reactions" || !Array.isArray(value)) return;
    const kept = value.filter((r) => !(isObj(r) && opens(r) && typeof r.destination === "string" && !targets.has(r.destination)));
    if (kept.length === value.length) return;
    dropped += value.length - kept.length;
    if (kept.length > 0) holder.reactions = kept;
    else delete holder.reactions;
  });
  return { nodes: copy, dropped };
}

// An address inside the document's own asset folder (not a web address, data, or a pending image).
const ownAsset = (url: string) => url !== "" && !/^[a-z][a-z0-9+.-]*:/i.test(url) && !url.startsWith("/") && !url.startsWith("#");

// The asset addresses of the nodes' image fills, each once.
export function imageUrls(nodes: DocNode[]): string[] {
  const out = new Set<string>();
  eachObject(nodes, (o) => {
    if (o.type === "image" && typeof o.url === "string" && ownAsset(o.url)) out.add(o.url);
  });
  return [...out];
}

// A copy of the nodes whose image fills point at the new addresses.
export function withImageUrls(nodes: DocNode[], moved: Map<string, string>): DocNode[] {
  const copy = structuredClone(nodes);
  eachObject(copy, (o) => {
    if (o.type === "image" && typeof o.url === "string" && moved.has(o.url)) o.url = moved.get(o.url)!;
  });
  return copy;
}

// What a person reads after a paste that could not bring everything along.
export function carryNote(droppedLinks: number, lostImages: number): string | undefined {
  const parts: string[] = [];
  if (droppedLinks > 0) {
    parts.push(droppedLinks === 1
      ? "Pasted without 1 prototype link: the frame it opens is not in this document."
      : `Pasted without ${droppedLinks} prototype links: the frames they open are not in this document.`);
  }
  if (lostImages > 0) parts.push(lostImages === 1 ? "1 image could not be copied into this document." : `${lostImages} images could not be copied into this document.`);
  return parts.length > 0 ? parts.join(" ") : undefined;
}
