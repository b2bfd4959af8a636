// One cached render read per top-level node; while one reloads its previous answer stays shown.
import { memo, useCallback, useLayoutEffect, useMemo } from "react";
import { useQueries } from "@tanstack/react-query";
import { render } from "../daemon/api";
import { keys } from "../daemon/cache";
import type { Rendered } from "../daemon/types";
import { renderQueue } from "./renderQueue";
import { toRect, type Rect } from "../geometry/viewport";
import type { HitBox } from "./hitTest";

export interface RenderView {
  html: string;
  box: Rect | null;
  boxes: HitBox[];
}

export function toRenderView(r: Rendered): RenderView {
  const boxes: HitBox[] = [];
  for (const [id, raw] of Object.entries(r.boxes ?? {})) {
    const b = toRect(raw);
    if (b) boxes.push({ id, ...b });
  }
  return { html: r.html, box: toRect(r.box), boxes };
}

export interface Renders {
  views: Map<string, RenderView>;
  // Every node has had its first answer (or failure).
  settled: boolean;
}

// The combined answer keeps its identity while no render changes (the canvas re-renders on every
// pointer move of a gesture and derives its frames from it), so combine is made once per list.
export function useRenders(docId: string, nodeIds: string[]): Renders {
  const combine = useCallback(
    (results: { data?: RenderView; isPending: boolean }[]): Renders => {
      const views = new Map<string, RenderView>();
      results.forEach((r, i) => {
        if (r.data) views.set(nodeIds[i], r.data);
      });
      return { views, settled: results.every((r) => !r.isPending) };
    },
    [nodeIds],
  );
  // The same list while the page is the same: the query options (and their hashed keys) are then
  // not made again for every node on each render.
  const queries = useMemo(
    () => nodeIds.map((id) => ({
      queryKey: keys.render(docId, id),
      queryFn: ({ signal }: { signal: AbortSignal }) => renderQueue.run(() => render(docId, id, signal), signal),
      placeholderData: (prev: Rendered | undefined) => prev,
      select: toRenderView,
    })),
    [docId, nodeIds],
  );
  return useQueries({ queries, combine });
}

export const noRenders: Renders = { views: new Map(), settled: false };

// The renders read in a component of their own and handed to `onChange` whenever they change:
// the canvas re-renders on every pointer move of a gesture, and reading thousands of queries need
// not run each time with it.
export const RenderFeed = memo(function RenderFeed({ docId, nodeIds, onChange }: {
  docId: string;
  nodeIds: string[];
  onChange(renders: Renders): void;
}) {
  const renders = useRenders(docId, nodeIds);
  useLayoutEffect(() => onChange(renders), [renders, onChange]);
  return null;
});
