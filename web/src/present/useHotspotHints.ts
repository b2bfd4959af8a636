// The hotspot hints: the active screen's hotspots flash briefly, on arrival when hints are on and
// on a click that hits none.
import { useEffect, useRef, useState, type RefObject } from "react";
import type { Rect } from "../geometry/viewport";
import { escapeAttr } from "../canvas/frameRegistry";
import { readScroll } from "./frames";
import { hintRect, type Use } from "./stageSlots";
import type { LivePlayer } from "./usePresentPlayer";

const hintMs = 700;

export interface HintFlash {
  key: number;
  rects: Rect[];
}

export function useHotspotHints(live: RefObject<LivePlayer>, docOf: (use: Use | undefined) => Document | null) {
  const [flash, setFlash] = useState<HintFlash | null>(null);
  const flashTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const flashHints = () => {
    const { activeUse: use, screens: list, layout: l } = live.current;
    const render = use ? list[use.index]?.render : null;
    if (!use || !render || !l || render.hotspots.length === 0) return;
    const doc = docOf(use);
    const scroll = readScroll(doc);
    const rects = render.hotspots.map((h) => {
      const el = doc?.querySelector(`[data-pid="${escapeAttr(h.id)}"]`);
      return hintRect(h, render.box, scroll, el ? el.getBoundingClientRect() : null, use.place, l.scale);
    });
    if (flashTimer.current) clearTimeout(flashTimer.current);
    setFlash({ key: performance.now(), rects });
    flashTimer.current = setTimeout(() => setFlash(null), hintMs);
  };
  useEffect(() => () => {
    if (flashTimer.current) clearTimeout(flashTimer.current);
  }, []);
  return { flash, flashHints };
}
