// The comment tool kept for the canvas, reading comment mode's store and each render's view of the
// page; the canvas draws again when its outline changes.
import { useEffect, useReducer, useRef } from "react";
import { useCommentsUi } from "../../stores/commentsUi";
import type { Point, Rect, Viewport } from "../../geometry/viewport";
import { CommentTool } from "./commentTool";
import "./tools.css";

export interface CommentToolCanvas {
  // The shown page's id, which new comments are anchored to.
  pageId: string | null;
  viewport: Viewport;
  hitAt(p: Point): string | null;
  boxOf(id: string): Rect | undefined;
}

const blurFocus = () => (document.activeElement as HTMLElement | null)?.blur?.();

export function useCommentTool(canvas: CommentToolCanvas): { comment: CommentTool; commenting: boolean } {
  const latest = useRef(canvas);
  latest.current = canvas;
  const [, changed] = useReducer((n: number) => n + 1, 0);
  const made = useRef<CommentTool | null>(null);
  if (made.current === null) made.current = new CommentTool(() => ({ ...latest.current, ui: useCommentsUi.getState, blur: blurFocus }), changed);
  const comment = made.current;
  const commenting = useCommentsUi((s) => s.commenting);
  // Leaving comment mode drops the outline.
  useEffect(() => {
    if (!commenting) comment.leave();
  }, [commenting, comment]);
  return { comment, commenting };
}
