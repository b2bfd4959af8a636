// Local storage that never throws: private modes and full quotas leave the page working on its
// defaults.

export interface SafeStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

export function safeStorage(get: () => Storage | undefined = () => globalThis.localStorage): SafeStorage {
  return {
    getItem(key) {
      try {
        return get()?.getItem(key) ?? null;
      } catch {
        return null;
      }
    },
    setItem(key, value) {
      try {
        get()?.setItem(key, value);
      } catch {
        // ignored: storage is a convenience
      }
    },
    removeItem(key) {
      try {
        get()?.removeItem(key);
      } catch {
        // ignored
      }
    },
  };
}

export const storage = safeStorage();

export const storageKeys = {
  workspace: "vantle.workspace.v2",
  page: (docId: string) => "vantle:page:" + docId,
  present: "vantle:present",
};
