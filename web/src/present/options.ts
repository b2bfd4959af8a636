// The player's own view options, kept in local storage; anything unreadable gives the defaults.
import { storage as defaultStorage, storageKeys, type SafeStorage } from "../stores/storage";

export interface PresentOptions {
  background: "dark" | "light";
  hints: boolean;
}

export const defaultOptions: PresentOptions = { background: "dark", hints: false };

export function readOptions(store: SafeStorage = defaultStorage): PresentOptions {
  const text = store.getItem(storageKeys.present);
  if (text === null) return { ...defaultOptions };
  let raw: unknown;
  try {
    raw = JSON.parse(text);
  } catch {
    return { ...defaultOptions };
  }
  if (!raw || typeof raw !== "object" || Array.isArray(raw)) return { ...defaultOptions };
  const o = raw as Record<string, unknown>;
  return {
    background: o.background === "light" ? "light" : "dark",
    hints: o.hints === true,
  };
}

export function writeOptions(options: PresentOptions, store: SafeStorage = defaultStorage): void {
  store.setItem(storageKeys.present, JSON.stringify({ background: options.background, hints: options.hints }));
}
