// The player's bar: the title, the flows, where the viewer is, and the player's commands.
import { DropdownMenu } from "radix-ui";
import type { Flow } from "./model";
import type { DeviceOption } from "./layout";
import type { PresentOptions } from "./options";
import { Icon } from "../icons/Icon";
import { inDesktop } from "../desktop/bridge";
import { isMac } from "../util/environment";
import { useOwnWindowButtons, WindowButtons } from "../desktop/WindowChrome";

export interface PresentBarProps {
  title: string;
  flows: Flow[];
  // The current screen's index, name and count; null without screens.
  position: { index: number; name: string; count: number } | null;
  canGoBack: boolean;
  fullscreen: { on: boolean; available: boolean };
  device: DeviceOption;
  // Absent while editing is paused: the device option is the page's and cannot be written then.
  onDevice?: (device: DeviceOption) => void;
  pauseNote?: string | null;
  options: PresentOptions;
  onOptions(options: PresentOptions): void;
  hidden: boolean;
  menuContainer: HTMLElement | null;
  onFlow(index: number): void;
  onBack(): void;
  onRestart(): void;
  onFullscreen(): void;
  onExit(): void;
}

function Check({ label, notes = [], checked, disabled, onSelect }: {
  label: string; notes?: (string | null | undefined)[]; checked: boolean; disabled?: boolean; onSelect(): void;
}) {
  return (
    <DropdownMenu.CheckboxItem className="menu-item menu-row present-check" checked={checked} disabled={disabled} onSelect={onSelect}>
      <span className="present-tick" aria-hidden="true">{checked ? <Icon name="check" size={14} /> : null}</span>
      <span className="menu-label">
        {label}
        {notes.filter(Boolean).map((n) => <span key={n} className="menu-note">{n}</span>)}
      </span>
    </DropdownMenu.CheckboxItem>
  );
}

function ViewOptions({ device, onDevice, pauseNote, options, onOptions, container }: {
  device: DeviceOption;
  onDevice?: (device: DeviceOption) => void;
  pauseNote?: string | null;
  options: PresentOptions;
  onOptions(options: PresentOptions): void;
  container: HTMLElement | null;
}) {
  const paused = !onDevice;
  return (
    <DropdownMenu.Root modal={false}>
      <DropdownMenu.Trigger className="btn ghost" aria-label="View options" title="View options">View</DropdownMenu.Trigger>
      <DropdownMenu.Portal container={container}>
        <DropdownMenu.Content className="menu present-menu" align="end" sideOffset={4}>
          <Check label="Device frame" notes={["Phone, tablet or browser, from the screen size", paused ? pauseNote : null]}
            checked={device === "auto"} disabled={paused} onSelect={() => onDevice?.("auto")} />
          <Check label="No device frame" notes={[paused ? pauseNote : null]} checked={device === "none"} disabled={paused}
            onSelect={() => onDevice?.("none")} />
          <DropdownMenu.Separator className="menu-sep" />
          <Check label="Dark background" checked={options.background === "dark"} onSelect={() => onOptions({ ...options, background: "dark" })} />
          <Check label="Light background" checked={options.background === "light"} onSelect={() => onOptions({ ...options, background: "light" })} />
          <DropdownMenu.Separator className="menu-sep" />
          <Check label="Show hotspot hints" checked={options.hints} onSelect={() => onOptions({ ...options, hints: !options.hints })} />
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
}

export function PresentBar(p: PresentBarProps) {
  // Present covers the editor's title bar: the window buttons come along into this bar, after
  // its own controls, so that none of them lies under a window button.
  const ownButtons = useOwnWindowButtons();
  const windowButtons = ownButtons && inDesktop() && !isMac();
  const current = p.position ? p.flows.find((f) => f.index === p.position!.index) : undefined;
  return (
    <div className="present-bar" data-testid="present-bar" data-hidden={p.hidden ? "" : undefined}>
      <span className="present-title">{p.title}</span>
      {p.flows.length > 1 ? (
        <select className="field present-flows" aria-label="Flow" value={current ? String(current.index) : ""}
          onChange={(e) => e.target.value !== "" && p.onFlow(Number(e.target.value))}>
          {current ? null : <option value="" disabled>Choose a flow</option>}
          {p.flows.map((f) => (
            <option key={f.index} value={String(f.index)}>{f.label}</option>
          ))}
        </select>
      ) : null}
      {p.position ? (
        <span className="present-position muted" data-testid="present-position">
          {`${p.position.name} · ${p.position.index + 1} / ${p.position.count}`}
        </span>
      ) : null}
      <span className="present-spacer" />
      <button type="button" className="btn ghost" aria-label="Back" title="Back (Backspace)" disabled={!p.canGoBack} onClick={p.onBack}>
        Back
      </button>
      <button type="button" className="btn ghost" aria-label="Restart" title="Restart (R)" onClick={p.onRestart}>
        Restart <kbd>R</kbd>
      </button>
      <button type="button" className="btn ghost" aria-label={p.fullscreen.on ? "Exit fullscreen" : "Fullscreen"}
        title={p.fullscreen.on ? "Exit fullscreen (F)" : "Fullscreen (F)"} disabled={!p.fullscreen.available} onClick={p.onFullscreen}>
        {p.fullscreen.on ? "Exit fullscreen" : "Fullscreen"} <kbd>F</kbd>
      </button>
      <ViewOptions device={p.device} onDevice={p.onDevice} pauseNote={p.pauseNote} options={p.options} onOptions={p.onOptions}
        container={p.menuContainer} />
      <button type="button" className="btn present-exit" aria-label="Exit Present" title="Back to the editor" onClick={p.onExit}>
        Exit Present <kbd>Esc</kbd>
      </button>
      {windowButtons ? <WindowButtons /> : null}
    </div>
  );
}
