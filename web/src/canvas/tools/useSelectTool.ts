// The select tool kept for the canvas, reaching the page through each render's view of it, with
// the marquee and panning it shows.
import { useRef, useState } from "react";
import { toast } from "sonner";
import { useEditor } from "../../editor/context";
import { useCanvasView } from "../../stores/canvasView";
import { deeperSelection, marqueeSelection, selectionDepth } from "../hitTest";
import { labelFrameOf } from "../FrameLabel";
import type { Manipulator } from "../manipulate/controller";
import { beginGrip, endGrip, gripOf, moveGrip } from "../manipulate/grips";
import { useModifiers } from "../modifiers";
import type { TreeIndex } from "../../editor/tree";
import type { Point, Rect, Viewport } from "../../geometry/viewport";
import { SelectTool, type SelectHost } from "./select";

export interface SelectCanvas {
  ix: TreeIndex | null;
  viewport: Viewport;
  ctl: Manipulator;
  pauseText: string | null;
  hitAt(p: Point): string | null;
  boxOf(id: string): Rect | undefined;
  isTopLevel(id: string): boolean;
  startEditing(id: string): boolean;
}

export function useSelectTool({ ix, viewport, ctl, pauseText, hitAt, boxOf, isTopLevel, startEditing }: SelectCanvas) {
  const selected = useEditor().selection;
  const [panning, setPanning] = useState(false);
  const [marquee, setMarquee] = useState<Rect | null>(null);
  const host: SelectHost = {
    viewport: () => viewport,
    selectedIds: () => selected.ids,
    primary: () => selected.primary,
    isSelected: (id) => selected.has(id),
    select: (id) => selected.select(id),
    toggle: (id) => selected.toggle(id),
    selectMany: (ids) => selected.selectMany(ids),
    hover: (id) => useCanvasView.getState().hover(id),
    hitAt,
    depthOf: (hit, deepest) => selectionDepth(ix, hit, selected.primary, deepest),
    deeperOf: (hit) => deeperSelection(ix, hit, selected.primary),
    startEditing,
    labelOf: labelFrameOf,
    gripOf,
    marqueeScope: (id) => isTopLevel(id) && (ix?.node.get(id)?.children?.length ?? 0) > 0,
    marqueeSelection: (scope, rect, held, shift) => (ix ? marqueeSelection(ix, scope, rect, boxOf, held, shift) : null),
    showMarquee: setMarquee,
    showPanning: setPanning,
    setViewport: (v) => useCanvasView.getState().setViewport(v),
    warnPaused: () => {
      if (pauseText) toast(pauseText);
    },
    keep: () => useModifiers.getState().keep,
    beginMove: (id, ids) => ctl.begin(id, null, ids),
    updateMove: (g, dx, dy, m) => ctl.update(g, dx, dy, m),
    endMove: (g, cancelled) => {
      if (cancelled) ctl.cancel(g);
      else void ctl.finish(g);
    },
    beginGrip: (grip, id, start, ids) => beginGrip(ctl, grip, id, start, ids),
    moveGrip: (g, dx, dy, m) => moveGrip(ctl, g, dx, dy, m),
    endGrip: (g, cancelled) => void endGrip(ctl, g, cancelled),
    nudge: (key, ids) => ctl.onKey(key, ids),
  };
  const ref = useRef<SelectTool | null>(null);
  if (ref.current === null) ref.current = new SelectTool(host);
  const select = ref.current;
  select.host = host;
  return { select, marquee, panning };
}
