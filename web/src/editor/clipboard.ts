// The layer clipboard: the window's copy, cut and paste events are offered to it first. Copied
// layers live in the page's memory of copies (one set at a time, handed to the editors of every
// document opened in this page) and the system clipboard holds a marker text that names them, so
// a paste into another open document finds them. Other plain text pastes as a text layer.
import { applyBuilt } from "./commands";
import { buildPasteLayers, buildPasteText, newMarker, type CopiedLayers } from "./paste";
import type { EditContext } from "./builders";
import { positionIndex } from "./positions";
import { typingIn } from "../util/focus";
import type { Editor } from "./Editor";

export type ClipboardKind = "copy" | "cut" | "paste";

// What the clipboard needs of the editor.
export type ClipboardEditor = Pick<Editor, "docId" | "page" | "boxOf" | "selectedIds" | "select" | "edit" | "pauseText" | "toast" | "viewCentre">;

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

  private copy(ctx: EditContext, kind: "copy" | "cut", e: ClipboardEvent): boolean {
    const ed = this.editor;
    const pos = positionIndex(ctx.page);
    const ids = ed.selectedIds.filter((id) => pos.has(id));
    if (ids.length === 0) return false;
    const marker = newMarker();
    this.memory.held = { docId: ed.docId, ids, nodes: ids.map((id) => structuredClone(pos.get(id)!.node)), marker };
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
      else void applyBuilt(ed, buildPasteLayers(ctx, ed.docId, held, ed.selectedIds));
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
