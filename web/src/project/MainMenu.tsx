// The editor's main menu behind the mark.
import { DropdownMenu } from "radix-ui";
import { useNavigate } from "react-router";
import { keyLabel } from "../commands/labels";
import { command } from "../commands/shortcuts";

const save = command("save");
const exportProject = command("export");
const undo = command("undo");
const redo = command("redo");
const present = command("present");

const markUrl = "./vantle-mark.svg";

export interface MainMenuProps {
  pauseNote: string | null;
  onSave(): void;
  onImportFigma(): void;
  onExport(): void;
  onUndo(): void;
  onRedo(): void;
  onPresent(): void;
}

function Item({ label, keys, note, disabled, onSelect }: {
  label: string; keys?: string; note?: string | null; disabled?: boolean; onSelect(): void;
}) {
  return (
    <DropdownMenu.Item className="menu-item menu-row" disabled={disabled} onSelect={onSelect}>
      <span className="menu-label">
        {label}
        {disabled && note ? <span className="menu-note">{note}</span> : null}
      </span>
      {keys ? <span className="menu-keys">{keyLabel(keys)}</span> : null}
    </DropdownMenu.Item>
  );
}

export function MainMenu({ pauseNote, onSave, onImportFigma, onExport, onUndo, onRedo, onPresent }: MainMenuProps) {
  const navigate = useNavigate();
  const paused = pauseNote !== null;
  return (
    <DropdownMenu.Root>
      <DropdownMenu.Trigger className="btn ghost main-menu-button" aria-label="Main menu">
        <img src={markUrl} alt="" width={18} height={18} />
      </DropdownMenu.Trigger>
      <DropdownMenu.Portal>
        <DropdownMenu.Content className="menu" align="start" sideOffset={4}>
          <Item label="Back to Home" onSelect={() => navigate("/")} />
          <DropdownMenu.Separator className="menu-sep" />
          <Item label={save.label} keys={save.keys} onSelect={onSave} />
          <Item label="Import from Figma…" disabled={paused} note={pauseNote} onSelect={onImportFigma} />
          <Item label={`${exportProject.label}…`} keys={exportProject.keys} onSelect={onExport} />
          <DropdownMenu.Separator className="menu-sep" />
          <Item label={undo.label} keys={undo.keys} disabled={paused} note={pauseNote} onSelect={onUndo} />
          <Item label={redo.label} keys={redo.keys} disabled={paused} note={pauseNote} onSelect={onRedo} />
          <DropdownMenu.Separator className="menu-sep" />
          <Item label={present.label} keys={present.keys} onSelect={onPresent} />
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
}
