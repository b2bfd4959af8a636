// Agent activity over the canvas: runs the document's reveal scheduler and draws its flashes, the
// agents' cursors and the pen that follows a path being drawn.
import { memo, useEffect, useRef, useState, useSyncExternalStore } from "react";
import { identifyAgent, unknownAgent } from "../../agents/model";
import { useBackends, useSessions } from "../../agents/useAgents";
import { useChangeFeed } from "../../stores/changeFeed";
import { rectToScreen, type Point, type Rect, type Viewport } from "../../geometry/viewport";
import { busy } from "./busy";
import { browserClock } from "./clock";
import { labelTextColor, withAlpha } from "./colors";
import { CursorBoard, cursorRate, cursorStartOffset, easeToward, penRate, wobble, type Cursor } from "./cursors";
import { FlashBoard, flashGeometry, scanDelay, type Flash } from "./flashes";
import { isDrawable, prefersReducedMotion, reveal } from "./motion";
import { RevealScheduler, type Actor } from "./scheduler";
import "./activity.css";

export interface ActivityLayerProps {
  docId: string;
  viewport: Viewport;
  boxOf(id: string): Rect | undefined;
}

const toScreen = (v: Viewport, p: Point): Point => ({ x: p.x * v.zoom + v.x, y: p.y * v.zoom + v.y });

export function ActivityLayer({ docId, viewport, boxOf }: ActivityLayerProps) {
  const { sessions: sessionList } = useSessions(docId);
  const { backends } = useBackends();

  const boxRef = useRef(boxOf);
  boxRef.current = boxOf;
  // Read at play time, so a batch that waited for its boxes is named with the latest sessions.
  const identify = useRef<(actor: string) => Actor>(() => unknownAgent);
  identify.current = (actor) => identifyAgent(actor, sessionList, backends);

  const [boards] = useState(() => ({ flashes: new FlashBoard(browserClock), cursors: new CursorBoard(browserClock) }));
  const scheduler = useRef<RevealScheduler | null>(null);

  useEffect(() => {
    const feed = useChangeFeed;
    const s = new RevealScheduler({
      docId,
      clock: browserClock,
      busy,
      flashes: boards.flashes,
      cursors: boards.cursors,
      feed: {
        batches: () => feed.getState().batches,
        take: (seq) => feed.getState().take(seq),
        clear: (id) => feed.getState().clear(id),
        setPen: (pen) => feed.getState().setPen(pen),
      },
      boxOf: (id) => boxRef.current(id),
      identify: (actor) => identify.current(actor),
      isDrawable: (d, id) => isDrawable(d, id),
      reveal: (d, id, draw, pen) => reveal(d, id, draw, pen),
    });
    scheduler.current = s;
    const unsubscribe = feed.subscribe((st, prev) => {
      if (st.batches !== prev.batches) s.look();
    });
    s.look();
    return () => {
      unsubscribe();
      s.stop();
      boards.flashes.clear();
      boards.cursors.clear();
      scheduler.current = null;
    };
  }, [docId, boards]);

  // The render boxes may have changed with any render of the canvas.
  useEffect(() => {
    scheduler.current?.look();
  });

  useEffect(() => {
    for (const s of sessionList) boards.cursors.setRunning(s.id, s.running);
  }, [sessionList, boards]);

  const viewRef = useRef(viewport);
  viewRef.current = viewport;

  return (
    <div className="activity-layer">
      <Flashes board={boards.flashes} viewport={viewport} />
      <Cursors board={boards.cursors} view={viewRef} />
      <PenCursor docId={docId} view={viewRef} />
    </div>
  );
}

const Flashes = memo(function Flashes({ board, viewport }: { board: FlashBoard; viewport: Viewport }) {
  const flashes = useSyncExternalStore(board.subscribe, board.list);
  return (
    <>
      {flashes.map((f) => (
        <FlashView key={f.key} flash={f} viewport={viewport} />
      ))}
    </>
  );
});

function FlashView({ flash, viewport }: { flash: Flash; viewport: Viewport }) {
  const screen = rectToScreen(viewport, flash.rect);
  const g = flashGeometry(flash, screen, viewport.zoom);
  const pad = 2.5 * viewport.zoom;
  return (
    <div
      className={`activity-flash${flash.hold ? " hold" : ""}`}
      data-testid="reveal-flash"
      data-node-id={flash.id}
      style={{
        left: g.outline.x,
        top: g.outline.y,
        width: g.outline.width,
        height: g.outline.height,
        borderRadius: g.radius,
        outlineColor: withAlpha(flash.color, g.alpha || "ff"),
      }}
    >
      <div className="activity-scan-clip" style={{ inset: pad }}>
        <div
          className="activity-scan"
          style={{
            background: `linear-gradient(to bottom, transparent, ${withAlpha(flash.color, "66")})`,
            animationDuration: `${g.scanMs}ms`,
            animationIterationCount: g.scanRuns,
            animationDelay: `${scanDelay}ms`,
          }}
        />
      </div>
    </div>
  );
}

type ViewRef = { current: Viewport };

// Runs fn(dt in seconds, now) once per animation frame while mounted.
function useFrames(fn: (dt: number, now: number) => void): void {
  const ref = useRef(fn);
  ref.current = fn;
  useEffect(() => {
    let last = performance.now();
    let handle = requestAnimationFrame(function frame(now) {
      ref.current((now - last) / 1000, now);
      last = now;
      handle = requestAnimationFrame(frame);
    });
    return () => cancelAnimationFrame(handle);
  }, []);
}

const Cursors = memo(function Cursors({ board, view }: { board: CursorBoard; view: ViewRef }) {
  const cursors = useSyncExternalStore(board.subscribe, board.list);
  if (cursors.length === 0) return null;
  return (
    <>
      {cursors.map((c) => (
        <AgentCursor key={c.actor} cursor={c} view={view} />
      ))}
    </>
  );
});

function AgentCursor({ cursor, view }: { cursor: Cursor; view: ViewRef }) {
  const el = useRef<HTMLDivElement>(null);
  const at = useRef<Point | null>(null);
  const target = useRef(cursor.target);
  target.current = cursor.target;
  const [phase] = useState(() => Math.random() * Math.PI * 2);
  useFrames((dt, now) => {
    const v = view.current;
    const reduced = prefersReducedMotion();
    const t = target.current;
    if (at.current === null) {
      const off = reduced ? 0 : cursorStartOffset / v.zoom;
      at.current = { x: t.x + off, y: t.y + off };
    }
    at.current = reduced ? t : easeToward(at.current, t, dt, cursorRate);
    const s = toScreen(v, at.current);
    const w = reduced ? { x: 0, y: 0 } : wobble(now, phase);
    if (el.current) el.current.style.transform = `translate(${s.x + w.x}px, ${s.y + w.y}px)`;
  });
  return (
    <div
      ref={el}
      className={`agent-cursor${cursor.fading ? " fading" : ""}`}
      data-testid="agent-cursor"
      role="img"
      aria-label={`${cursor.label} is editing`}
      data-color={cursor.color}
    >
      <svg width="16" height="18" viewBox="0 0 16 18" aria-hidden="true">
        <path d="M1.5 1.5 L14 8.6 L8.3 9.9 L5.6 15.8 Z" fill={cursor.color} stroke="#FFFFFF" strokeWidth="1.5" strokeLinejoin="round" />
      </svg>
      <span className="agent-chip" style={{ background: cursor.color, color: labelTextColor(cursor.color) }}>
        {cursor.label}
      </span>
    </div>
  );
}

function PenCursor({ docId, view }: { docId: string; view: ViewRef }) {
  const pen = useChangeFeed((s) => (s.pen && s.pen.docId === docId ? s.pen : null));
  if (!pen) return null;
  return <PenGlyph point={pen.point} color={pen.color} label={pen.label} view={view} />;
}

function PenGlyph({ point, color, label, view }: { point: Point; color: string; label: string; view: ViewRef }) {
  const el = useRef<HTMLDivElement>(null);
  const at = useRef<Point | null>(null);
  const target = useRef(point);
  target.current = point;
  useFrames((dt) => {
    const t = target.current;
    at.current = at.current === null || prefersReducedMotion() ? t : easeToward(at.current, t, dt, penRate);
    const s = toScreen(view.current, at.current);
    if (el.current) el.current.style.transform = `translate(${s.x}px, ${s.y}px)`;
  });
  return (
    <div ref={el} className="pen-cursor" data-testid="pen-cursor" role="img" aria-label={`${label} is drawing`} data-color={color}>
      <svg width="18" height="18" viewBox="0 0 18 18" aria-hidden="true">
        <path d="M1 17 L3 11 L12.5 1.5 L16.5 5.5 L7 15 Z" fill={color} stroke="#FFFFFF" strokeWidth="1.3" strokeLinejoin="round" />
        <path d="M1 17 L3 11 L7 15 Z" fill="#FFFFFF" />
      </svg>
      <span className="agent-chip" style={{ background: color, color: labelTextColor(color) }}>
        {label}
      </span>
    </div>
  );
}
