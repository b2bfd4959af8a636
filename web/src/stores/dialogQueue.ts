// In-page confirm and alert dialogs, shown one at a time in the order asked.
import { create } from "zustand";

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

// The browser form; the desktop shell's native dialogs come with its integration.
export function confirm(opts: ConfirmOptions): Promise<boolean> {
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

export function alert(opts: { title: string; message?: string; kind?: string }): Promise<void> {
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
