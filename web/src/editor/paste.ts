// What the layer clipboard pastes: copied layers (by id within their document, as stored nodes
// elsewhere) and plain text as a text layer; and the marker text that names copied layers.
import type { EditOp } from "../daemon/types";
import type { DocNode } from "../document/expand";
import { dropParent, insertOps } from "./insert";
import { baseNames, defaultName } from "./names";
import { newTextStyle } from "./newTextStyle";
import { indexTree } from "./tree";
import type { Point, Rect } from "../geometry/viewport";
import { duplicateOffset, type Built, type EditContext } from "./builders";
import { pageParent, positionIndex, type Position } from "./positions";
import { carryNote, keepLinks, linkTargets, missingDefinitions, type Definitions } from "./carry";

export const markerPrefix = "vantle-layers:";

export interface CopiedLayers {
  docId: string;
  ids: string[];
  nodes: DocNode[];
  marker: string;
  // The variables and text styles the nodes use, from their document, for a paste elsewhere.
  definitions?: Definitions;
}

// The document the layers are pasted into, as the client last read it (null before it is read),
// and how many of the copied images could not be brought into it.
export interface PasteInto {
  root: Record<string, unknown> | null;
  lostImages?: number;
}

export function newMarker(): string {
  const bytes = new Uint8Array(12);
  crypto.getRandomValues(bytes);
  let s = "";
  for (const b of bytes) s += b.toString(36).padStart(2, "0");
  return markerPrefix + s;
}

// A deep copy of a node without any id, so the document gives the pasted copy new ones.
export function withoutIds(n: DocNode): DocNode {
  const out: Record<string, unknown> = {};
  for (const [k, v] of Object.entries(n)) {
    if (k === "id") continue;
    out[k] = k === "children" && Array.isArray(v) ? v.map((c) => (c && typeof c === "object" ? withoutIds(c as DocNode) : c)) : structuredClone(v);
  }
  return out as DocNode;
}

export interface PasteTarget {
  parent: string;
  index?: number; // the first index; later nodes follow
  parentPos?: Position;
}

// A selected frame (not itself copied) takes the nodes as its last children; another selected
// node gets them right after itself; without a selection they go to the page.
export function pasteTarget(pos: Map<string, Position>, selection: string[], copied: string[]): PasteTarget {
  const sel = selection.map((id) => pos.get(id)).find((p): p is Position => !!p);
  if (!sel) return { parent: pageParent };
  const id = sel.node.id as string;
  if (sel.node.type === "frame" && !copied.includes(id)) return { parent: id, parentPos: sel };
  return { parent: sel.parentId, index: sel.index + 1, parentPos: sel.parent ? pos.get(sel.parentId) : undefined };
}

// Within the document the copied ids are copied; elsewhere (or once one of them is gone) the stored
// nodes are inserted without ids, without the prototype links whose frames the document lacks,
// after the variables and text styles they use that it lacks.
export function buildPasteLayers(
  ctx: EditContext, docId: string, clip: CopiedLayers, selection: string[], into: PasteInto = { root: null },
): Built & { toast?: string } {
  const pos = positionIndex(ctx.page);
  const t = pasteTarget(pos, selection, clip.ids);
  const at = (i: number) => (t.index === undefined ? {} : { index: t.index + i });
  const byId = docId === clip.docId && clip.ids.length > 0 && clip.ids.every((id) => pos.has(id));
  let ops: EditOp[];
  if (byId) {
    ops = clip.ids.map((id, i) => {
      const op: EditOp = { op: "copy", id, parent: t.parent, ...at(i) };
      const p = pos.get(id)!;
      if (t.parent === pageParent && p.parent === null) {
        const b = ctx.boxOf(id);
        const x = typeof p.node.x === "number" ? p.node.x : (b?.x ?? 0);
        op.props = { x: Math.round(x + (b?.width ?? (typeof p.node.width === "number" ? p.node.width : 0)) + duplicateOffset) };
      }
      return op;
    });
  } else {
    let nodes = clip.nodes;
    let dropped = 0;
    const defs: EditOp[] = [];
    if (into.root) {
      ({ nodes, dropped } = keepLinks(nodes, linkTargets(into.root)));
      const missing = missingDefinitions(clip.definitions ?? { variables: {}, textStyles: {} }, into.root);
      if (Object.keys(missing.variables).length > 0) defs.push({ op: "variables", variables: missing.variables });
      if (Object.keys(missing.textStyles).length > 0) defs.push({ op: "textStyles", textStyles: missing.textStyles });
    }
    ops = [...defs, ...nodes.map((n, i): EditOp => ({ op: "insert", parent: t.parent, ...at(i), node: withoutIds(n) }))];
    const toast = carryNote(dropped, into.lostImages ?? 0);
    if (toast) return { ops, select: { made: "all" }, toast };
  }
  return { ops, select: { made: "all" } };
}

// CR LF and lone CR become LF.
export const normaliseLineBreaks = (s: string): string => s.replace(/\r\n?/g, "\n");

// A text layer with the pasted text at the view's centre: in the selection's paste target, else
// in the frame or group under the centre; at the top-left of that parent when the centre is
// outside it.
export function buildPasteText(ctx: EditContext, text: string, centre: Point, selection: string[]): Built {
  const pos = positionIndex(ctx.page);
  const ix = indexTree(ctx.page);
  const t = selection.length > 0 ? pasteTarget(pos, selection, []) : null;
  const parent = t ? t.parent : dropParent(ix, ctx.boxOf, centre);
  let at: Point = { x: centre.x, y: centre.y };
  if (parent !== pageParent) {
    const pb = ctx.boxOf(parent);
    if (pb && !(centre.x >= pb.x && centre.x <= pb.x + pb.width && centre.y >= pb.y && centre.y <= pb.y + pb.height)) at = { x: pb.x, y: pb.y };
  }
  const node = { type: "text", name: defaultName(baseNames.text, ctx.page), ...newTextStyle, content: normaliseLineBreaks(text) };
  const rect: Rect = { x: at.x, y: at.y, width: 0, height: 0 };
  const ops = insertOps(ix, ctx.boxOf, parent, [{ node, rect }]);
  if (t?.index !== undefined && ops.length === 1) ops[0].index = t.index;
  return { ops, select: { made: "all" } };
}
