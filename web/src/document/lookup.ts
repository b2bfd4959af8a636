// Finding a node by id or by instance path (ids joined by "/" through instances), shared by the
// canvas, the properties panel and the prototype editor.
import { expandInstance, findById, isInstance, type DocNode } from "./expand";

const shownMembersSkip = new Set(["reusable", "variant", "componentSet", "children", "properties"]);

// An instance reached at the end of a path shows as its component's members under its own id,
// with its own type, ref, properties, descendants and other members.
function asInstance(instance: DocNode, all: DocNode[]): DocNode {
  const component = typeof instance.ref === "string" ? findById(all, instance.ref) : null;
  const out: DocNode = { id: instance.id };
  if (component) for (const [k, v] of Object.entries(component)) if (!shownMembersSkip.has(k)) out[k] = structuredClone(v);
  for (const [k, v] of Object.entries(instance)) if (k !== "children") out[k] = v;
  return out;
}

// `page` is where ids are looked for; `all` (the whole document) is where components are found.
export function lookupNode(page: DocNode[], path: string, all: DocNode[] = page): DocNode | null {
  const segs = path.split("/");
  const head = findById(page, segs[0]);
  if (!head || segs.length === 1) return head;
  let current: DocNode = head;
  for (let i = 1; i < segs.length; i++) {
    if (isInstance(current)) current = expandInstance(current, segs.slice(0, i).join("/"), all);
    const list: DocNode[] = Array.isArray(current.children) ? current.children : [];
    const next = list.find((c) => c && (c.id === segs[i] || c.name === segs[i]));
    if (!next) return null;
    current = next;
  }
  return isInstance(current) ? asInstance(current, all) : current;
}
