// One cached render read per top-level node; while one reloads its previous answer stays shown.
import { useQueries } from "@tanstack/react-query";
import { render } from "../daemon/api";
import { keys } from "../daemon/cache";
import type { Rendered } from "../daemon/types";
import { toRect, type Rect } from "./viewport";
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

export function useRenders(docId: string, nodeIds: string[]): Renders {
  return useQueries({
    queries: nodeIds.map((id) => ({
      queryKey: keys.render(docId, id),
      queryFn: ({ signal }: { signal: AbortSignal }) => render(docId, id, signal),
      placeholderData: (prev: Rendered | undefined) => prev,
      select: toRenderView,
    })),
    combine: (results) => {
      const views = new Map<string, RenderView>();
      results.forEach((r, i) => {
        if (r.data) views.set(nodeIds[i], r.data);
      });
      return { views, settled: results.every((r) => !r.isPending) };
    },
  });
}
