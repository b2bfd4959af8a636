// Placing comments. In comment mode a press of the main button opens a draft comment anchored to
// the deepest layer under it (with Alt, or over no layer, to the point itself), and neither the
// press nor its release, click and double-click reach anything else on the canvas; moves outline
// the layer a press would anchor to. Outside comment mode a press only closes the open thread and
// goes on to the other tools. The pins and popovers ([data-comment-ui]) keep their own presses.
import type { ReactNode } from "react";
import { rectToScreen, type Point, type Rect, type Viewport } from "../../geometry/viewport";
import type { Anchor, CommentsUiState } from "../../stores/commentsUi";
import type { Tool, ToolPointer } from "./tool";

// What the comment tool reads of comment mode and the canvas, as it is at each event.
export interface CommentCanvas {
  ui(): CommentsUiState;
  // The shown page's id ("document" for the implicit page of a document without pages); every
  // new anchor names it.
  pageId: string | null;
  viewport: Viewport;
  // The deepest layer under a point of the canvas element.
  hitAt(p: Point): string | null;
  boxOf(id: string): Rect | undefined;
  // The element holding the focus lets it go: the press takes it from a field elsewhere.
  blur(): void;
}

// The anchor of a new comment at canvas point p: to the deepest node under it (its box given),
// relative to that box; with Alt, or over no node, to the point itself.
export function anchorAt(page: string | null, p: Point, hit: { id: string; box: Rect } | null, alt: boolean): Anchor {
  const base: Anchor = page ? { page, x: p.x, y: p.y } : { x: p.x, y: p.y };
  if (alt || hit === null) return base;
  return { ...base, node: hit.id, x: p.x - hit.box.x, y: p.y - hit.box.y, at: { x: p.x, y: p.y } };
}

const onCommentUi = (t: EventTarget | null) => t instanceof Element && t.closest("[data-comment-ui]") !== null;

export class CommentTool implements Tool {
  private outlined: string | null = null;

  constructor(
    private readonly canvas: () => CommentCanvas,
    private readonly changed: () => void,
  ) {}

  // The layer outlined, or null.
  get hovered(): string | null {
    return this.outlined;
  }

  pointerDown(e: ToolPointer): boolean {
    if (e.button !== 0 || onCommentUi(e.target)) return false;
    const c = this.canvas();
    const ui = c.ui();
    if (!ui.commenting) {
      if (ui.openId !== null) ui.open(null);
      return false;
    }
    // A draft with typed text stays.
    if (ui.draft && ui.draftBody.trim() !== "") return true;
    const id = e.alt ? null : c.hitAt(e.screen);
    const box = id ? c.boxOf(id) : undefined;
    ui.setDraft({ anchor: anchorAt(c.pageId, e.canvas, id && box ? { id, box } : null, e.alt), at: e.canvas });
    c.blur();
    return true;
  }

  // Outlines the layer under the pointer in comment mode (none with Alt, or over a pin or a
  // popover). The move goes on to the other tools.
  pointerMove(e: ToolPointer): boolean {
    const c = this.canvas();
    this.outline(!c.ui().commenting || e.alt || onCommentUi(e.target) ? null : c.hitAt(e.screen));
    return false;
  }

  pointerUp(e: ToolPointer): boolean {
    return this.holds(e);
  }

  // A click or double-click.
  click(e: Pick<ToolPointer, "button" | "target">): boolean {
    return this.holds(e);
  }

  // The pointer left the canvas, or comment mode ended.
  leave(): void {
    this.outline(null);
  }

  overlay(): ReactNode {
    const id = this.outlined;
    const c = this.canvas();
    const box = id !== null && c.ui().commenting ? c.boxOf(id) : undefined;
    if (!box) return null;
    const r = rectToScreen(c.viewport, box);
    return (
      <div className="canvas-outline comment-hover-outline" data-testid="comment-hover-outline" data-node-id={id}
        style={{ left: r.x, top: r.y, width: r.width, height: r.height }} />
    );
  }

  private holds(e: Pick<ToolPointer, "button" | "target">): boolean {
    return e.button === 0 && !onCommentUi(e.target) && this.canvas().ui().commenting;
  }

  private outline(id: string | null): void {
    if (id === this.outlined) return;
    this.outlined = id;
    this.changed();
  }
}
