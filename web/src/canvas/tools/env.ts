// What the drawing tools, the pen, point editing and text editing read of the canvas and the
// editor, as it is at each event, and the few things every one of them does with it.
import type { EditOp, EditResult } from "../../daemon/types";
import type { DocNode } from "../../document/expand";
import type { TreeIndex } from "../../editor/tree";
import type { Rect, Viewport } from "../../geometry/viewport";
import type { InPlaceEdit } from "../manipulate/controller";
import type { PageContext } from "./shapes";

export interface ToolEnv {
  docId: string;
  ix: TreeIndex | null;
  page: DocNode[];
  // The document's root, for its variables and text styles.
  root: Record<string, unknown> | null;
  viewport: Viewport;
  // The colour of lines and text drawn straight onto the page (it must stand out from the canvas).
  pageInk: string;
  boxOf(id: string): Rect | undefined;
  edit(ops: EditOp[]): Promise<EditResult | undefined>;
  pauseText: string | null;
  // The canvas controller's in-place editing: hides the node's element until its edit is in.
  editInPlace(id: string): InPlaceEdit | null;
  select(id: string | null): void;
  tool(): string;
  setTool(tool: "select"): void;
  toast(text: string): void;
}

// A tool's state, read by the view that draws it: every change tells `changed`.
export class ToolState<S> {
  private current: S;

  constructor(
    protected readonly env: () => ToolEnv,
    private readonly changed: () => void,
    initial: S,
  ) {
    this.current = initial;
  }

  get state(): S {
    return this.current;
  }

  protected set(next: S): void {
    this.current = next;
    this.changed();
  }

  protected ctx(): PageContext {
    const e = this.env();
    return { ix: e.ix, page: e.page, boxOf: e.boxOf, pageInk: e.pageInk };
  }

  protected canEdit(): boolean {
    const e = this.env();
    return e.ix !== null && !e.pauseText;
  }

  // Tells the pause, if any.
  protected refuse(): void {
    const t = this.env().pauseText;
    if (t) this.env().toast(t);
  }

  // Sends the operations (none: nothing is sent) and selects the first new layer if asked.
  protected async send(ops: EditOp[], select: boolean): Promise<EditResult | undefined> {
    if (ops.length === 0) return undefined;
    const result = await this.env().edit(ops);
    if (select && result?.ids && result.ids.length > 0) this.env().select(result.ids[0]);
    return result;
  }
}
