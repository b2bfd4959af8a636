// The prototype player: plays a page's screens full-window, follows their hotspots with their
// transitions, and offers the bar, the side buttons and fullscreen.
import type { ReactNode } from "react";
import type { Screen } from "./model";
import { stageColour, type DeviceOption } from "./layout";
import { ScreenSlot } from "./ScreenSlot";
import { DeviceChrome } from "./DeviceChrome";
import { PresentBar } from "./PresentBar";
import { usePresentPlayer } from "./usePresentPlayer";
import "./present.css";
import { Icon } from "../icons/Icon";

export interface PresentPlayerProps {
  docId: string;
  title: string;
  screens: Screen[];
  // The frame to start at; else the first flow's screen, else the first screen.
  start: string | null;
  // No reaction anywhere in the document: a slide deck that clicks and keys step through.
  deck: boolean;
  device: DeviceOption;
  // Absent while editing is paused.
  onDevice?: (device: DeviceOption) => void;
  pauseNote?: string | null;
  // False while the document is still being read: no screens yet is not "no frames".
  loaded?: boolean;
  onClose(): void;
}

export function PresentPlayer(props: PresentPlayerProps) {
  const { docId, title, screens, device, onDevice, pauseNote, loaded = true, onClose } = props;
  const p = usePresentPlayer(props);
  const { state, options, fs, idle, flash, count, baseScreen, layout } = p;
  const at = p.base;

  // The dims and click catchers under the overlays, each just below its overlay's slot.
  const layers: ReactNode[] = [];
  if (layout) {
    for (const b of p.backdrops) {
      if (b.dim) {
        layers.push(
          <div key={`dim-${b.level}`} className="present-dim" data-testid="present-dim" data-closing-dim={b.closing ? "" : undefined}
            style={{ zIndex: 10 + 3 * b.level }} />,
        );
      }
      if (b.catcher) {
        layers.push(<div key={`catch-${b.level}`} className="present-catcher" data-testid="present-catcher" style={{ zIndex: 11 + 3 * b.level }} />);
      }
    }
  }

  return (
    <div
      ref={p.setRoot}
      className="present"
      role="dialog"
      aria-label="Present"
      aria-modal="true"
      tabIndex={-1}
      data-testid="present"
      data-fullscreen={fs.on ? "" : undefined}
      data-idle={idle ? "" : undefined}
      data-background={options.background}
      style={{ background: stageColour(options.background, fs.on, layout?.kind ?? null) }}
    >
      <PresentBar
        title={title}
        flows={p.flows}
        position={at !== null && screens[at] ? { index: at, name: screens[at].name, count } : null}
        canGoBack={state.history.length > 0}
        fullscreen={{ on: fs.on, available: fs.available }}
        device={device}
        onDevice={onDevice}
        pauseNote={pauseNote}
        options={options}
        onOptions={p.setOptions}
        hidden={idle}
        menuContainer={p.rootEl}
        onFlow={p.jumpTo}
        onBack={p.back}
        onRestart={p.restart}
        onFullscreen={() => fs.toggle()}
        onExit={onClose}
      />
      <div
        ref={p.stageRef}
        className="present-stage"
        data-testid="present-stage"
        onPointerDown={p.pointer.onPointerDown}
        onPointerMove={p.pointer.onPointerMove}
        onPointerUp={p.pointer.onPointerUp}
        onPointerCancel={p.pointer.onPointerCancel}
      >
        {count === 0 ? (
          loaded ? <p className="present-message">Nothing to present yet: this file has no frames.</p> : null
        ) : !layout ? (
          <p className="present-message">{`Rendering ${baseScreen?.name ?? ""}…`}</p>
        ) : (
          <>
            <DeviceChrome layout={layout} name={baseScreen!.name} bare={fs.on && layout.margin === 0} />
            <div
              ref={p.areaRef}
              className="present-screen"
              data-testid="present-screen"
              style={{
                left: layout.screen.x,
                top: layout.screen.y,
                width: layout.screen.width,
                height: layout.screen.height,
                borderRadius: layout.bar > 0 ? `0 0 ${layout.radius}px ${layout.radius}px` : layout.radius,
              }}
            >
              {p.slotList.map((u) => {
                const s = screens[u.index];
                return s.render ? (
                  <ScreenSlot key={u.key} docId={docId} slotKey={u.key} screenId={s.id} name={s.name} render={s.render}
                    role={u.role} place={u.place} scale={layout.scale} z={u.z} slotRef={p.slotRef} />
                ) : null;
              })}
              {layers}
              {flash ? (
                <div key={flash.key} className="present-hints" data-testid="present-hints">
                  {flash.rects.map((r, i) => (
                    <span key={i} className="present-hint" style={{ left: r.x, top: r.y, width: r.width, height: r.height }} />
                  ))}
                </div>
              ) : null}
            </div>
          </>
        )}
        <button type="button" className="present-side previous" aria-label="Previous frame" title="Previous frame"
          disabled={count < 2 || p.atStart} onClick={() => p.stepTo(-1)}><Icon name="chevron-left" size={20} /></button>
        <button type="button" className="present-side next" aria-label="Next frame" title="Next frame"
          disabled={count < 2 || p.atEnd} onClick={() => p.stepTo(1)}><Icon name="chevron-right" size={20} /></button>
      </div>
    </div>
  );
}
