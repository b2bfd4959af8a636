// The editor of one open document: its page tree, the boxes the canvas rendered, the selection,
// editing with its pause while agents design, the layer clipboard and the toasts. Panels and tools
// take it (or a narrow Pick of it) in place of props that describe the editor again.
import type { QueryClient } from "@tanstack/react-query";
import type { DocumentContent, EditOp, EditResult } from "../daemon/types";
import { keys } from "../daemon/cache";
import type { DocNode } from "../document/expand";
import type { Point, Rect } from "../geometry/viewport";
import type { TreeIndex } from "./tree";
import { LayerClipboard, type CopyMemory } from "./clipboard";
import { Editing } from "./editing";
import { Geometry } from "./geometry";
import { PageTree } from "./pageTree";
import { Selection } from "./selection";
import { Toasts } from "./toasts";

export interface EditorOptions {
  docId: string;
  queryClient: QueryClient;
  // Where copied layers are held: the page's, which every editor in it shares.
  copies: CopyMemory;
}

export class Editor {
  readonly docId: string;
  readonly toasts = new Toasts();
  readonly tree = new PageTree();
  readonly geometry = new Geometry(this.tree);
  readonly selection = new Selection();
  readonly editing: Editing;
  readonly clipboard: LayerClipboard;

  private readonly queryClient: QueryClient;

  constructor({ docId, queryClient, copies }: EditorOptions) {
    this.docId = docId;
    this.queryClient = queryClient;
    this.editing = new Editing(docId, this.toasts, queryClient);
    this.clipboard = new LayerClipboard(this, copies);
  }

  // The parts the editing functions read, each in one word. Bound where they are methods, so that
  // a Pick of the editor hands them on as plain functions.

  // The open page's top-level layers; null until the page is loaded.
  get page(): DocNode[] | null {
    return this.tree.nodes;
  }

  readonly boxOf = (id: string): Rect | undefined => this.geometry.boxOf(id);

  // The whole document as last read (every page, its variables and text styles); null until read.
  get root(): Record<string, unknown> | null {
    return this.queryClient.getQueryData<DocumentContent>(keys.content(this.docId))?.root ?? null;
  }

  // The page index while a canvas shows the page.
  get ix(): TreeIndex | null {
    return this.geometry.ix;
  }

  get selectedIds(): string[] {
    return this.selection.ids;
  }

  readonly select = (ids: string[]): void => this.selection.selectMany(ids);

  readonly edit = (ops: EditOp[]): Promise<EditResult | undefined> => this.editing.editDocument(ops);

  get pauseText(): string | null {
    return this.editing.pauseText;
  }

  readonly toast = (text: string): void => this.toasts.show(text);

  // The canvas point at the middle of the view, or null without a canvas.
  readonly viewCentre = (): Point | null => (this.geometry.element ? this.geometry.viewCentre() : null);
}
