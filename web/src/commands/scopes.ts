// The places that handle command keys, each with what its commands need at the key press. Each
// scope's keys are read by one listener that the scope's view installs while it is mounted, so
// the order in which views mount decides, as it did, which listener sees a key first.
import type { Command } from "../editor/commands";
import type { Editor } from "../editor/Editor";

export interface Scopes {
  // The root of every screen: the named actions' keys of a browser tab.
  app: Record<string, never>;
  // The Home screen.
  home: { focusSearch(): void };
  // An open project.
  project: Pick<Editor, "docId" | "selectedIds">;
  // The comment pins over a canvas.
  comments: Record<string, never>;
  // A mounted canvas; selection commands and the canvas's own keys.
  canvas: {
    command(cmd: Command): boolean;
    escape(): void;
    fit(): void;
  };
  // The canvas's tools: the pen and point editing, and text or path editing in place. Taken
  // before anything else on the page sees the key.
  tools: {
    drawing(): boolean; // a pen path is being drawn
    editingPoints(): boolean;
    finishPen(): void;
    penBackspace(): void;
    leavePath(): void;
    deleteAnchor(): void;
    editSelected(target: EventTarget | null): boolean;
  };
}

export type Scope = keyof Scopes;
