// The settings screen's rules that do not draw anything: restart labels, widget commits, key-row
// states and the endpoint hosts.
import type { FieldInfo, SecretInfo, SettingsView } from "../daemon/types";

export const settingsPages = [
  "General",
  "Agents",
  "Skills",
  "Image & Vector",
  "Privacy & Network",
  "Advanced",
  "About",
] as const;
export type SettingsPage = (typeof settingsPages)[number];

const restartLabels: Record<string, string> = {
  codex_path: "Codex location",
  claude_path: "Claude Code location",
  cursor_path: "Cursor location",
  antigravity_path: "Antigravity location",
  pi_path: "Pi location",
  agent_base_url: "Vantle Agent API",
  agent_api_key: "Vantle Agent key",
  agent_pi_provider: "Pi provider",
  agent_model: "Vantle Agent model",
  agent_max_steps: "model calls per run",
  agent_max_tokens: "tokens per run",
  disable_web_fonts: "Google Fonts",
  allow_private_fetch: "local network imports",
  renderer: "renderer",
  chrome_path: "Chrome location",
  generate_concurrency: "generations at once",
  generate_max_pending: "unfinished generations",
  max_undo_history: "undo steps",
};

// The banner over every page while changed settings wait for a restart; null when none do.
export function restartBanner(restart: string[] | null | undefined, inShell: boolean): string | null {
  if (!restart || restart.length === 0) return null;
  const labels = restart.map((k) => restartLabels[k] ?? k).join(", ");
  return `${inShell ? "Restart" : "Quit and reopen"} Vantle to apply: ${labels}.`;
}

// The description line of a row; fields that wait for a restart say so.
export function rowNote(description: string | undefined, live: boolean): string {
  if (live) return description ?? "";
  return description ? `${description} · Applies after restart` : "Applies after restart";
}

export type Value = string | number | boolean | null;

// What a commit does: save this value (null removes the key), refuse with a message and restore
// the shown value, or nothing.
export type Commit = { save: Value } | { error: string } | null;

export function shownNumber(value: Value): string {
  return value === null || value === undefined ? "" : String(value);
}

export function commitNumber(typed: string, stored: Value, info: FieldInfo, label: string): Commit {
  const text = typed.trim();
  if (text === "") return stored === null || stored === undefined ? null : { save: null };
  const min = info.min ?? Number.MIN_SAFE_INTEGER;
  const max = info.max ?? Number.MAX_SAFE_INTEGER;
  const n = /^-?\d+$/.test(text) ? Number(text) : NaN;
  if (!Number.isSafeInteger(n) || n < min || n > max) {
    return { error: `${label}: enter a whole number from ${info.min ?? min} to ${info.max ?? max}.` };
  }
  return n === stored ? null : { save: n };
}

// A text field shows the default while no value is stored.
export function shownText(value: Value, info: FieldInfo): string {
  if (typeof value === "string" && value !== "") return value;
  return typeof info.default === "string" ? info.default : "";
}

// Committing an empty text or the default resets a stored value; anything else new is saved.
export function commitText(typed: string, stored: Value, info: FieldInfo): Commit {
  const text = typed.trim();
  const current = typeof stored === "string" ? stored : "";
  const def = typeof info.default === "string" ? info.default : "";
  if (text === "" || (def !== "" && text === def)) return current !== "" ? { save: "" } : null;
  return text === current ? null : { save: text };
}

// The option a select shows: the value, else the field's default, else "default" (the empty
// value).
export function shownChoice(value: Value, info: FieldInfo): string {
  if (typeof value === "string" && value !== "") return value;
  return typeof info.default === "string" ? info.default : "";
}

export function shownToggle(value: Value, info: FieldInfo): boolean {
  if (typeof value === "boolean") return value;
  return info.default === true;
}

// The base address with trailing slashes removed, and its host name ("" when it does not parse).
export const trimBase = (url: string) => url.replace(/\/+$/, "");

export function hostName(url: string): string {
  try {
    return new URL(url).hostname;
  } catch {
    return "";
  }
}

function hostKey(url: string): string {
  try {
    return new URL(url).host.toLowerCase();
  } catch {
    return url;
  }
}

const text = (v: Value | undefined) => (typeof v === "string" ? v : "");

export interface Endpoints {
  imageBase: string;
  vectorBase: string;
  imageHost: string;
  vectorHost: string;
  sameHost: boolean;
}

// The image endpoint falls back to its field's default, the vector endpoint to the image one.
export function endpoints(view: SettingsView): Endpoints {
  const def = view.fields.image_api_base_url?.default;
  const imageBase = trimBase(text(view.values.image_api_base_url) || (typeof def === "string" ? def : ""));
  const vectorBase = trimBase(text(view.values.vector_api_base_url)) || imageBase;
  return {
    imageBase,
    vectorBase,
    imageHost: hostName(imageBase),
    vectorHost: hostName(vectorBase),
    sameHost: hostKey(imageBase) === hostKey(vectorBase),
  };
}

// The vector key borrows the image key while both endpoints share a host and it has none of its
// own.
export function vectorInherits(view: SettingsView): boolean {
  const own = view.secrets.vector_api_key?.set ?? false;
  return !own && endpoints(view).sameHost && (view.secrets.openrouter_api_key?.set ?? false);
}

export function vectorPurpose(view: SettingsView): string {
  const e = endpoints(view);
  const own = view.secrets.vector_api_key?.set ?? false;
  return own || !e.sameHost
    ? `Sent with every request to ${e.vectorHost}.`
    : "Only needed when vectors come from another account or service.";
}

// The status line of a key row.
export function keyStatus(secret: SecretInfo | undefined, inherited: string | null): string {
  if (secret?.source === "env" && secret.env) return `From ${secret.env}`;
  if (secret?.set) return secret.hint ? `Key saved ··${secret.hint}` : "Key saved";
  if (inherited) return inherited;
  return "Not connected";
}

// A fingerprint of the values and secrets a check depends on: the check runs again when it
// changes.
export function dependencyKey(view: SettingsView, values: string[], secrets: string[]): string {
  return JSON.stringify([values.map((k) => view.values[k] ?? null), secrets.map((k) => view.secrets[k] ?? null)]);
}
