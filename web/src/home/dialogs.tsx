import { useState, type FormEvent, type ReactNode } from "react";
import { Dialog } from "radix-ui";

const maxName = 80;

function Frame(props: { title: string; description?: string; onClose(): void; children: ReactNode }) {
  return (
    <Dialog.Root open onOpenChange={(open) => !open && props.onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="overlay" />
        <Dialog.Content className="dialog" aria-describedby={undefined}>
          <Dialog.Title>{props.title}</Dialog.Title>
          {props.description ? <Dialog.Description>{props.description}</Dialog.Description> : null}
          {props.children}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

export function NewProjectDialog(props: { initialName: string; onCreate(name: string): Promise<boolean>; onClose(): void }) {
  const [name, setName] = useState(props.initialName);
  const [busy, setBusy] = useState(false);
  const submit = async (e: FormEvent) => {
    e.preventDefault();
    const trimmed = name.trim();
    if (!trimmed || busy) return;
    setBusy(true);
    const done = await props.onCreate(trimmed);
    setBusy(false);
    if (done) props.onClose();
  };
  return (
    <Frame title="New project" onClose={props.onClose}>
      <form onSubmit={submit} style={{ display: "contents" }}>
        <label>
          Project name
          <input
            className="field"
            required
            maxLength={maxName}
            value={name}
            autoFocus
            onFocus={(e) => e.currentTarget.select()}
            onChange={(e) => setName(e.target.value)}
          />
        </label>
        <div className="row">
          <button type="button" className="btn" onClick={props.onClose}>
            Cancel
          </button>
          <button type="submit" className="btn primary" disabled={!name.trim() || busy}>
            Create project
          </button>
        </div>
      </form>
    </Frame>
  );
}

export function OpenFileDialog(props: { onOpen(path: string): void; onClose(): void }) {
  const [path, setPath] = useState("");
  const submit = (e: FormEvent) => {
    e.preventDefault();
    const p = path.trim();
    if (!p) return;
    props.onClose();
    props.onOpen(p);
  };
  return (
    <Frame title="Open file" description="Paste the full path of a .vnt file on this device." onClose={props.onClose}>
      <form onSubmit={submit} style={{ display: "contents" }}>
        <label>
          File path
          <input className="field" value={path} autoFocus onChange={(e) => setPath(e.target.value)} />
        </label>
        <div className="row">
          <button type="button" className="btn" onClick={props.onClose}>
            Cancel
          </button>
          <button type="submit" className="btn primary" disabled={!path.trim()}>
            Open
          </button>
        </div>
      </form>
    </Frame>
  );
}

export function RenameDialog(props: { name: string; onRename(name: string): Promise<void>; onClose(): void }) {
  const [name, setName] = useState(props.name);
  const submit = async (e: FormEvent) => {
    e.preventDefault();
    const trimmed = name.trim();
    props.onClose();
    if (!trimmed || trimmed === props.name) return;
    await props.onRename(trimmed);
  };
  return (
    <Frame
      title="Rename project"
      description="The project file, its assets and comments get the new name; agent chats stay with it."
      onClose={props.onClose}
    >
      <form onSubmit={submit} style={{ display: "contents" }}>
        <label>
          Project name
          <input
            className="field"
            maxLength={maxName}
            value={name}
            autoFocus
            onFocus={(e) => e.currentTarget.select()}
            onChange={(e) => setName(e.target.value)}
          />
        </label>
        <div className="row">
          <button type="button" className="btn" onClick={props.onClose}>
            Cancel
          </button>
          <button type="submit" className="btn primary">
            Rename
          </button>
        </div>
      </form>
    </Frame>
  );
}
