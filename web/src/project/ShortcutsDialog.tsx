// The "Keyboard shortcuts" dialog, opened by the action "shortcuts".
import { Dialog } from "radix-ui";
import { create } from "zustand";
import { useAction } from "../actions/registry";
import { inDesktop } from "../desktop/bridge";
import { keyLabel } from "../commands/labels";
import { browserNote, shortcutsFor } from "../commands/shortcuts";

export const useShortcutsDialog = create<{ open: boolean; setOpen(open: boolean): void }>()((set) => ({
  open: false,
  setOpen: (open) => set({ open }),
}));

// Registers "shortcuts" and shows the dialog while the host is mounted.
export function ShortcutsHost() {
  const open = useShortcutsDialog((s) => s.open);
  const setOpen = useShortcutsDialog((s) => s.setOpen);
  useAction("shortcuts", () => setOpen(true));
  if (!open) return null;
  const desktopApp = inDesktop();
  return (
    <Dialog.Root open onOpenChange={setOpen}>
      <Dialog.Portal>
        <Dialog.Overlay className="overlay" />
        <Dialog.Content className="dialog shortcuts-dialog" aria-describedby={undefined}>
          <Dialog.Title>Keyboard shortcuts</Dialog.Title>
          <div className="shortcut-groups">
            {shortcutsFor(desktopApp).map((g) => (
              <section key={g.title} className="shortcut-group" aria-label={g.title}>
                <h3>{g.title}</h3>
                <dl>
                  {g.entries.map((e) => (
                    <div key={e.label} className="shortcut-row">
                      <dt>{e.label}</dt>
                      <dd><kbd>{keyLabel(e.keys)}</kbd></dd>
                    </div>
                  ))}
                </dl>
              </section>
            ))}
          </div>
          {desktopApp ? null : <p className="shortcuts-note">{browserNote}</p>}
          <div className="row">
            <Dialog.Close className="btn">Close</Dialog.Close>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
