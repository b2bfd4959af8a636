// Where the files the editor makes end up. Every exported or saved file passes through the saver
// installed here: in a browser tab it is a download; the desktop program can install a saver of
// its own that asks where to save and writes through its commands.
import type { SaveKind } from "../desktop/shell";
import { download } from "./files";

export type { SaveKind } from "../desktop/shell";
export type TextKind = "vantle" | "html";

// Several files saved one after another into one place.
export interface SaveBatch {
  // The place, named in the final message; null when files are downloaded.
  folder: string | null;
  save(fileName: string, data: Blob, kind: SaveKind): Promise<void>;
}

export interface FileSaver {
  // Each resolves whether the file was saved; false means the user cancelled.
  saveText(fileName: string, contents: string, kind: TextKind): Promise<boolean>;
  saveFile(fileName: string, data: Blob, kind: SaveKind): Promise<boolean>;
  // Starts saving several files; null when the user chose no place (nothing is saved then).
  startBatch(): Promise<SaveBatch | null>;
}

// In a browser every save is a download (an object address revoked a second later), which
// always counts as saved; there is no folder.
export const browserSaver: FileSaver = {
  async saveText(fileName, contents, kind) {
    download(fileName, new Blob([contents], { type: kind === "html" ? "text/html" : "application/json" }));
    return true;
  },
  async saveFile(fileName, data) {
    download(fileName, data);
    return true;
  },
  async startBatch() {
    return {
      folder: null,
      save: async (fileName, data) => download(fileName, data),
    };
  },
};

let current: FileSaver = browserSaver;

export const fileSaver = (): FileSaver => current;

// Installs another saver (null restores the browser's).
export function setFileSaver(saver: FileSaver | null): void {
  current = saver ?? browserSaver;
}
