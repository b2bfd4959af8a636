// Present over the editor: the page's presentable frames with their render records, handed to the
// player. The renders are the canvas' own cached reads.
import { useMemo, useRef } from "react";
import { useQueries } from "@tanstack/react-query";
import { render } from "../daemon/api";
import { keys } from "../daemon/cache";
import type { Rendered } from "../daemon/types";
import type { DocNode } from "../document/expand";
import { usePause } from "../editor/context";
import { isDeck, presentableNodes, screenName, toScreenRender, type Screen, type ScreenRender } from "./model";
import type { DeviceOption } from "./layout";
import { PresentPlayer } from "./PresentPlayer";

export interface PresentProps {
  docId: string;
  title: string;
  // The current page's top-level nodes and the whole document (for the deck rule).
  topLevel: readonly DocNode[];
  root: unknown;
  start: string | null;
  device: DeviceOption;
  onDevice?: (device: DeviceOption) => void;
  onClose(): void;
}

const combine = (results: { data?: ScreenRender | null }[]) => results.map((r) => r.data ?? null);
const select = (r: Rendered) => toScreenRender(r);

// The page's device option: "none" only when the page's prototype says so.
export function pageDevice(holder: unknown): DeviceOption {
  const proto = holder && typeof holder === "object" ? (holder as Record<string, unknown>).prototype : null;
  return proto && typeof proto === "object" && (proto as Record<string, unknown>).device === "none" ? "none" : "auto";
}

export function Present({ docId, title, topLevel, root, start, device, onDevice, onClose }: PresentProps) {
  // Beside the device options, which cannot be written while agents design.
  const pauseNote = usePause()?.note ?? null;
  const nodes = useMemo(() => {
    // Instances are screens when their component is a frame, wherever the component lives.
    const all = root && typeof root === "object" ? [root as DocNode] : [...topLevel];
    return presentableNodes(topLevel, all);
  }, [topLevel, root]);
  const renders = useQueries({
    queries: nodes.map((n) => ({
      queryKey: keys.render(docId, n.id),
      queryFn: ({ signal }: { signal: AbortSignal }) => render(docId, n.id, signal),
      placeholderData: (prev: Rendered | undefined) => prev,
      select,
    })),
    combine,
  });
  // The renders list is rebuilt on every read; the screens stay the same object while no
  // member changed, so that the player redraws only for real changes.
  const kept = useRef<Screen[]>([]);
  const next = nodes.map((n, i) => ({ id: n.id, name: screenName(n), render: renders[i] ?? null }));
  const same =
    next.length === kept.current.length &&
    next.every((s, i) => s.id === kept.current[i].id && s.name === kept.current[i].name && s.render === kept.current[i].render);
  if (!same) kept.current = next;
  const screens = kept.current;
  const deck = useMemo(() => isDeck(root), [root]);
  return (
    <PresentPlayer docId={docId} title={title} screens={screens} start={start} deck={deck} device={device} onDevice={onDevice}
      pauseNote={pauseNote} loaded={root !== undefined && root !== null} onClose={onClose} />
  );
}
