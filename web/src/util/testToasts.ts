// A stand-in for sonner's toast in tests that records each message as it is shown. A test file
// puts it in sonner's place with
//   vi.mock("sonner", () => import("../util/testToasts"));
// and reads (and empties) `toasts` from here.
export const toasts: string[] = [];

const record = (m: unknown) => {
  toasts.push(String(m));
  return toasts.length;
};

export const toast = Object.assign(record, { error: record, success: record, warning: record, loading: record, dismiss: () => undefined });
