// In-page confirm and alert dialogs, shown one at a time in the order asked.
import { create } from "zustand";
import { inDesktop, loadDesktop, type Desktop } from "../desktop/bridge";
import type { DialogKind } from "../desktop/shell";

export interface DialogRequest {
  id: number;
  title: string;
  message?: string;
  confirmLabel: string;
  cancelLabel?: string;
  kind: string;
  destructive: boolean;
  resolve(answer: boolean): void;
}

export interface DialogQueueState {
  queue: DialogRequest[];
  enqueue(request: Omit<DialogRequest, "id">): void;
  answer(id: number, value: boolean): void;
}

let nextId = 0;

export const useDialogQueue = create<DialogQueueState>()((set, get) => ({
  queue: [],
  enqueue: (request) => set((s) => ({ queue: [...s.queue, { ...request, id: ++nextId }] })),
  answer: (id, value) => {
    const request = get().queue.find((r) => r.id === id);
    set((s) => ({ queue: s.queue.filter((r) => r.id !== id) }));
    request?.resolve(value);
  },
}));

export interface ConfirmOptions {
  title: string;
  message?: string;
  confirmLabel?: string;
  cancelLabel?: string;
  kind?: string;
  destructive?: boolean;
}

// Inside the desktop program the native ask and message dialogs, with the same title, kind and
// labels; should one fail to show, the in-page dialog asks instead.
async function native<T>(show: (d: Desktop) => Promise<T>): Promise<{ value: T } | null> {
  try {
    const d = await loadDesktop();
    return d ? { value: await show(d) } : null;
  } catch (err) {
    console.error(err);
    return null;
  }
}

export async function confirm(opts: ConfirmOptions): Promise<boolean> {
  if (inDesktop()) {
    const answer = await native((d) =>
      d.ask({
        title: opts.title,
        message: opts.message ?? "",
        kind: (opts.kind ?? "warning") as DialogKind,
        okLabel: opts.confirmLabel ?? "OK",
        cancelLabel: opts.cancelLabel ?? "Cancel",
      }),
    );
    if (answer) return answer.value;
  }
  return queuedConfirm(opts);
}

function queuedConfirm(opts: ConfirmOptions): Promise<boolean> {
  return new Promise((resolve) =>
    useDialogQueue.getState().enqueue({
      title: opts.title,
      message: opts.message,
      confirmLabel: opts.confirmLabel ?? "OK",
      cancelLabel: opts.cancelLabel ?? "Cancel",
      kind: opts.kind ?? "warning",
      destructive: opts.destructive ?? false,
      resolve,
    }),
  );
}

export async function alert(opts: { title: string; message?: string; kind?: string }): Promise<void> {
  if (inDesktop()) {
    const shown = await native((d) =>
      d.message({ title: opts.title, message: opts.message ?? "", kind: (opts.kind ?? "info") as DialogKind }),
    );
    if (shown) return;
  }
  return new Promise((resolve) =>
    useDialogQueue.getState().enqueue({
      title: opts.title,
      message: opts.message,
      confirmLabel: "OK",
      kind: opts.kind ?? "info",
      destructive: false,
      resolve: () => resolve(),
    }),
  );
}
