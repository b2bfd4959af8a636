// The desktop program's commands, events and window facilities with their argument and answer
// types: one typed wrapper over the raw channel. Loaded only inside the desktop program.
import type { RawBridge } from "./bridge";

// The kinds of file the program saves (its dialog filters and extensions).
export type SaveKind = "vantle" | "html" | "png" | "jpeg" | "webp" | "svg" | "pdf";

export type DialogKind = "info" | "warning" | "error";

export interface AskOptions {
  title: string;
  message: string;
  kind?: DialogKind;
  okLabel?: string;
  cancelLabel?: string;
}

export interface MessageOptions {
  title: string;
  message: string;
  kind?: DialogKind;
  okLabel?: string;
}

export interface UpdateInfo {
  version: string;
  notes?: string;
  date?: string;
}

// What the program sends the page.
export interface DesktopEvents {
  "open-documents": null;
  menu: string;
  // The daemon child ended by itself; the program does not start another on its own.
  "daemon-ended": null;
}

export interface Desktop {
  // The channel itself, for calls this file does not name. Rejections are Errors whose
  // message is the program's text.
  invoke<T = unknown>(name: string, args?: Record<string, unknown>): Promise<T>;
  invokeRaw<T = unknown>(name: string, bytes: BodyInit, headers?: Record<string, string>): Promise<T>;
  listen<E extends keyof DesktopEvents>(event: E, handler: (payload: DesktopEvents[E]) => void): () => void;

  // Commands.
  pickDocument(): Promise<string | null>;
  pickSkill(folder: boolean): Promise<string | null>;
  pickExportFolder(): Promise<string | null>;
  saveTextFile(file: { fileName: string; contents: string; kind?: SaveKind }): Promise<boolean>;
  saveBinaryFile(bytes: BodyInit, fileName: string, kind: SaveKind): Promise<boolean>;
  saveIntoExportFolder(bytes: BodyInit, fileName: string, kind: SaveKind): Promise<unknown>;
  openUrl(url: string): Promise<void>;
  restartApp(): Promise<void>;
  setEditorMenus(enabled: boolean): Promise<void>;
  takeOpenedDocuments(): Promise<string[]>;

  // The window the page is in.
  window: {
    minimize(): Promise<void>;
    toggleMaximize(): Promise<void>;
    close(): Promise<void>;
    setFullscreen(fullscreen: boolean): Promise<void>;
    isFullscreen(): Promise<boolean>;
    startDragging(): Promise<void>;
  };
  // Native dialogs: ask answers true for the OK button, false for cancel or Escape.
  ask(opts: AskOptions): Promise<boolean>;
  message(opts: MessageOptions): Promise<void>;
  appVersion(): Promise<string>;
  // False once the daemon child has ended by itself.
  daemonRunning(): Promise<boolean>;
  // Why the program loaded this page again after its web process ended, told to the first page
  // that asks after that reload; null otherwise.
  pageReloaded(): Promise<string | null>;
  updater: {
    check(): Promise<UpdateInfo | null>;
    downloadAndInstall(): Promise<void>;
  };
}

// The program rejects with plain text; the page works with Errors.
function asError(reason: unknown): Error {
  if (reason instanceof Error) return reason;
  return new Error(typeof reason === "string" ? reason : String(reason));
}

function nullableText(v: unknown): string | null {
  return typeof v === "string" && v !== "" ? v : null;
}

// Only what the page has to name: the name percent-encoded as UTF-8 and the kind.
function fileHeaders(fileName: string, kind: SaveKind): Record<string, string> {
  return { "x-file-name": encodeURIComponent(fileName), "x-kind": kind };
}

export function wrap(raw: RawBridge): Desktop {
  const invoke = async <T>(name: string, args?: Record<string, unknown>): Promise<T> => {
    try {
      return (await raw.invoke(name, args)) as T;
    } catch (e) {
      throw asError(e);
    }
  };
  const invokeRaw = async <T>(name: string, bytes: BodyInit, headers?: Record<string, string>): Promise<T> => {
    try {
      // The web view hands the program a Blob's body in a form it cannot read (the program
      // ends), so a Blob travels as its bytes.
      const body = bytes instanceof Blob ? new Uint8Array(await bytes.arrayBuffer()) : bytes;
      return (await raw.invokeRaw(name, body, headers)) as T;
    } catch (e) {
      throw asError(e);
    }
  };
  const done = async (p: Promise<unknown>) => {
    await p;
  };
  return {
    invoke,
    invokeRaw,
    listen: (event, handler) => raw.listen(event, handler as (payload: unknown) => void),

    pickDocument: async () => nullableText(await invoke("pick_document")),
    pickSkill: async (folder) => nullableText(await invoke("pick_skill", { folder })),
    pickExportFolder: async () => nullableText(await invoke("pick_export_folder")),
    saveTextFile: async ({ fileName, contents, kind = "vantle" }) =>
      (await invoke("save_text_file", { fileName, contents, kind })) === true,
    saveBinaryFile: async (bytes, fileName, kind) =>
      (await invokeRaw("save_binary_file", bytes, fileHeaders(fileName, kind))) === true,
    saveIntoExportFolder: (bytes, fileName, kind) =>
      invokeRaw("save_into_export_folder", bytes, fileHeaders(fileName, kind)),
    openUrl: (url) => done(invoke("open_url", { url })),
    restartApp: () => done(invoke("restart_app")),
    setEditorMenus: (enabled) => done(invoke("set_editor_menus", { enabled })),
    takeOpenedDocuments: async () => {
      const list = await invoke<unknown>("take_opened_documents");
      return Array.isArray(list) ? list.filter((p): p is string => typeof p === "string") : [];
    },

    window: {
      minimize: () => done(invoke("window:minimize")),
      toggleMaximize: () => done(invoke("window:toggle_maximize")),
      close: () => done(invoke("window:close")),
      setFullscreen: (fullscreen) => done(invoke("window:set_fullscreen", { fullscreen })),
      isFullscreen: async () => (await invoke("window:is_fullscreen")) === true,
      startDragging: () => done(invoke("window:start_dragging")),
    },
    ask: async (opts) => (await invoke("dialog:ask", { ...opts })) === true,
    message: (opts) => done(invoke("dialog:message", { ...opts })),
    appVersion: async () => String(await invoke("app:version")),
    daemonRunning: async () => (await invoke("app:daemon_running")) !== false,
    pageReloaded: async () => nullableText(await invoke("app:page_reloaded")),
    updater: {
      check: async () => {
        const u = await invoke<UpdateInfo | null>("updater:check");
        return u && typeof u.version === "string" ? u : null;
      },
      downloadAndInstall: () => done(invoke("updater:download_and_install")),
    },
  };
}
