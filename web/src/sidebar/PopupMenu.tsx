// A menu opened at a point (a right click, or a row's place for the keyboard), shared by the layer
// rows and the page rows. Disabled entries show why as their description. The chosen entry runs
// once the menu has let go of the focus, so that an entry can put the focus where it wants
// (a rename field, the row after deleted ones); `onClosed` then says whether one was chosen.
import { useRef } from "react";
import type { Point } from "../geometry/viewport";
import { DropdownMenu } from "radix-ui";
import { keyLabel } from "../commands/labels";

export interface PopupItem {
  label: string;
  keys?: string;
  disabled?: boolean;
  note?: string;
  destructive?: boolean;
  separatorBefore?: boolean;
  onSelect(): void;
}

export interface PopupMenuProps {
  at: Point | null;
  label: string;
  items: PopupItem[];
  onClose(): void;
  onClosed?(chosen: boolean): void;
}

export function PopupMenu({ at, label, items, onClose, onClosed }: PopupMenuProps) {
  const chosen = useRef<(() => void) | null>(null);
  return (
    <DropdownMenu.Root open={at !== null} onOpenChange={(open) => !open && onClose()}>
      <DropdownMenu.Trigger asChild>
        <span className="popup-anchor" style={{ left: at?.x ?? 0, top: at?.y ?? 0 }} aria-hidden="true" />
      </DropdownMenu.Trigger>
      <DropdownMenu.Portal>
        <DropdownMenu.Content className="menu" align="start" sideOffset={2} aria-label={label} onCloseAutoFocus={(e) => {
            e.preventDefault();
            const run = chosen.current;
            chosen.current = null;
            run?.();
            onClosed?.(run !== null);
          }}>
          {items.map((it) => [
            it.separatorBefore ? <DropdownMenu.Separator key={it.label + "-sep"} className="menu-sep" /> : null,
            <DropdownMenu.Item key={it.label} className={it.destructive ? "menu-item menu-row destructive" : "menu-item menu-row"}
              disabled={it.disabled} onSelect={() => (chosen.current = it.onSelect)}>
              <span className="menu-label">
                {it.label}
                {it.disabled && it.note ? <span className="menu-note">{it.note}</span> : null}
              </span>
              {it.keys ? <span className="menu-keys">{keyLabel(it.keys)}</span> : null}
            </DropdownMenu.Item>,
          ])}
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
}
