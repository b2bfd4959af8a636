// The layer clipboard: the window's copy, cut and paste events are offered to it first. Copied
// layers live in the page's memory of copies (one set at a time, handed to the editors of every
// document opened in this page) and the system clipboard holds a marker text that names them, so
// a paste into another open document finds them. Other plain text pastes as a text layer.
import { applyBuilt } from "./commands";
import { buildPasteLayers, buildPasteText, newMarker, type CopiedLayers } from "./paste";
import { imageUrls, usedDefinitions, withImageUrls } from "./carry";
import { assetUrl, uploadAsset } from "../daemon/api";
import { fileToBase64 } from "./imports";
import type { EditContext } from "./builders";
import { positionIndex } from "./positions";
import { typingIn } from "../util/focus";
import type { Editor } from "./Editor";

export type ClipboardKind = "copy" | "cut" | "paste";

// What the clipboard needs of the editor.
export type ClipboardEditor = Pick<Editor, "docId" | "page" | "boxOf" | "selectedIds" | "select" | "edit" | "pauseText" | "toast" | "viewCentre"> &
  Partial<Pick<Editor, "root">>;

// Moving an image file from one document's asset folder into another's; the new address.
export interface AssetMover {
  move(fromDoc: string, url: string, toDoc: string): Promise<string>;
}

export const daemonAssets: AssetMover = {
  async move(fromDoc, url, toDoc) {
    const answer = await fetch(assetUrl(fromDoc, url));
    if (!answer.ok) throw new Error(`${answer.status} ${answer.statusText}`);
    const name = url.slice(url.lastIndexOf("/") + 1) || "image";
    return (await uploadAsset(toDoc, name, await fileToBase64(await answer.blob()))).url;
  },
};

// The images already brought into a document for a held copy: pasting it twice copies them once.
const movedImages = new WeakMap<CopiedLayers, Map<string, Map<string, string>>>();

// The copied layers of this page.
export interface CopyMemory {
  held: CopiedLayers | null;
}

const closedRoles = '[role="menu"],[role="menubar"],[role="menuitem"],[role="dialog"],[role="alertdialog"],[role="listbox"],dialog';

function focusHoldsClipboard(): boolean {
  const el = document.activeElement;
  if (!(el instanceof HTMLElement)) return false;
  return typingIn(el) || el.closest(closedRoles) !== null;
}

const textSelected = (): boolean => (window.getSelection()?.toString() ?? "") !== "";

const isFigmaHtml = (html: string) => html.includes("(figmeta)") && html.includes("(figma)");

export class LayerClipboard {
  constructor(
    private readonly editor: ClipboardEditor,
    readonly memory: CopyMemory,
    private readonly assets: AssetMover = daemonAssets,
  ) {}

  get copied(): CopiedLayers | null {
    return this.memory.held;
  }

  // Whether the clipboard holds copied layers (a paste of them beats an image import). Asked by
  // other paste handlers while a paste event is dispatched: only a paste that takes the layers
  // wins over their imports.
  hasLayers(): boolean {
    const ev = (window as { event?: Event }).event;
    if (typeof ClipboardEvent !== "undefined" && ev instanceof ClipboardEvent && ev.type === "paste") return this.pastesLayers(ev.clipboardData);
    return this.memory.held !== null;
  }

  // Returns true when the event was used.
  handle(kind: ClipboardKind, e: ClipboardEvent): boolean {
    const page = this.editor.page;
    if (!page || focusHoldsClipboard() || textSelected()) return false;
    const ctx: EditContext = { page, boxOf: this.editor.boxOf };
    if (kind === "copy" || kind === "cut") return this.copy(ctx, kind, e);
    return this.paste(ctx, e);
  }

  // Whether a paste with this data pastes the held layers: the text is the marker, or the
  // clipboard holds nothing at all.
  private pastesLayers(data: DataTransfer | null): boolean {
    const held = this.memory.held;
    if (!held) return false;
    const text = data?.getData("text/plain") ?? "";
    if (text === held.marker) return true;
    return text === "" && (data?.getData("text/html") ?? "") === "" && (data?.files?.length ?? 0) === 0;
  }

  // Layers from another document whose image fills name files of that document's asset folder:
  // the files are copied into this document's folder first and the fills point at the copies. An
  // image that cannot be copied keeps its old address and is counted in the paste's note.
  private async pasteWithImages(ctx: EditContext, held: CopiedLayers): Promise<boolean> {
    const ed = this.editor;
    const docId = ed.docId;
    const selection = ed.selectedIds;
    let byDoc = movedImages.get(held);
    if (!byDoc) movedImages.set(held, (byDoc = new Map()));
    let moved = byDoc.get(docId);
    if (!moved) byDoc.set(docId, (moved = new Map()));
    const done = moved;
    let lost = 0;
    await Promise.all(
      imageUrls(held.nodes).filter((url) => !done.has(url)).map(async (url) => {
        try {
          done.set(url, await this.assets.move(held.docId, url, docId));
        } catch {
          lost++;
        }
      }),
    );
    const carried = { ...held, nodes: withImageUrls(held.nodes, done) };
    return applyBuilt(ed, buildPasteLayers(ctx, docId, carried, selection, { root: ed.root ?? null, lostImages: lost }));
  }

  private copy(ctx: EditContext, kind: "copy" | "cut", e: ClipboardEvent): boolean {
    const ed = this.editor;
    const pos = positionIndex(ctx.page);
    const ids = ed.selectedIds.filter((id) => pos.has(id));
    if (ids.length === 0) return false;
    const marker = newMarker();
    const nodes = ids.map((id) => structuredClone(pos.get(id)!.node));
    this.memory.held = { docId: ed.docId, ids, nodes, marker, definitions: usedDefinitions(nodes, ed.root ?? null) };
    e.clipboardData?.setData("text/plain", marker);
    if (kind === "cut") {
      if (ed.pauseText) ed.toast(ed.pauseText);
      else void applyBuilt(ed, { ops: ids.map((id) => ({ op: "delete", id })), select: { ids: [] } });
    }
    return true;
  }

  private paste(ctx: EditContext, e: ClipboardEvent): boolean {
    const ed = this.editor;
    const data = e.clipboardData;
    const held = this.memory.held;
    if (held && this.pastesLayers(data)) {
      if (ed.pauseText) ed.toast(ed.pauseText);
      else if (held.docId !== ed.docId && imageUrls(held.nodes).length > 0) void this.pasteWithImages(ctx, held);
      else void applyBuilt(ed, buildPasteLayers(ctx, ed.docId, held, ed.selectedIds, { root: ed.root ?? null }));
      return true;
    }
    const html = data?.getData("text/html") ?? "";
    if (html && isFigmaHtml(html)) return false;
    const text = data?.getData("text/plain") ?? "";
    if (text.trim() === "" || (data?.files?.length ?? 0) > 0) return false;
    const centre = ed.viewCentre();
    if (!centre) return false;
    if (ed.pauseText) ed.toast(ed.pauseText);
    else void applyBuilt(ed, buildPasteText(ctx, text, centre, ed.selectedIds));
    return true;
  }
}
