// The document's components as the Components tab lists them, and placing an instance of one at a
// canvas point.
import type { EditOp } from "../daemon/types";
import type { Editor } from "../editor/Editor";
import { dropParent, insertOps } from "../editor/insert";
import { chainOf } from "../editor/tree";
import type { Point, Rect } from "../geometry/viewport";
import { isObject } from "../util/isObject";

export interface ComponentEntry {
  id: string; // the component placed (a set's first variant)
  label: string;
  type: string;
  node: Record<string, unknown>;
}

type Node = Record<string, unknown>;
const kids = (n: Node): Node[] => (Array.isArray(n.children) ? n.children.filter(isObject) : []);
const text = (v: unknown): string | undefined => (typeof v === "string" && v !== "" ? v : undefined);
const hasId = (n: Node) => typeof n.id === "string" && n.id !== "";

// Every reusable node with an id, in document order; a component set stands for its first reusable
// child under the set's own name.
export function componentsOf(root: Node | undefined): ComponentEntry[] {
  const out: ComponentEntry[] = [];
  const walk = (list: Node[]) => {
    for (const n of list) {
      if (n.componentSet === true) {
        const first = kids(n).find((c) => c.reusable === true && hasId(c));
        if (first) out.push({ id: first.id as string, label: text(n.name) ?? text(first.name) ?? text(first.type) ?? "Component", type: text(first.type) ?? "", node: first });
        continue;
      }
      if (n.reusable === true && hasId(n)) {
        out.push({ id: n.id as string, label: text(n.name) ?? text(n.type) ?? "Component", type: text(n.type) ?? "", node: n });
      }
      walk(kids(n));
    }
  };
  if (root) walk(kids(root));
  return out;
}

export function filterComponents(list: ComponentEntry[], search: string): ComponentEntry[] {
  const needle = search.trim().toLowerCase();
  if (!needle) return list;
  return list.filter((c) => c.label.toLowerCase().includes(needle) || c.type.toLowerCase().includes(needle));
}

const num = (v: unknown): number => (typeof v === "number" && Number.isFinite(v) ? v : 0);

// An instance of the component centred at the point, in the drop parent under it (the page when
// that parent is the component itself or inside it).
export function placeInstanceOps(env: Pick<Editor, "ix" | "boxOf">, component: ComponentEntry, at: Point): EditOp[] {
  const box = env.boxOf(component.id);
  const width = box ? box.width : num(component.node.width);
  const height = box ? box.height : num(component.node.height);
  const rect: Rect = { x: at.x - width / 2, y: at.y - height / 2, width, height };
  let parent = dropParent(env.ix, env.boxOf, at);
  if (parent !== "document" && env.ix && chainOf(env.ix, parent).includes(component.id)) parent = "document";
  const node = { type: "ref", ref: component.id, name: text(component.node.name) ?? "Instance" };
  return insertOps(env.ix, env.boxOf, parent, [{ node, rect }]);
}
