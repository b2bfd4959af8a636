// A fake daemon for the settings screen and a way to render into the test page.
import { act, type ReactNode } from "react";
import { createRoot, type Root } from "react-dom/client";
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { setFetch } from "../daemon/request";
import type { FieldInfo, SecretInfo, SettingsView, SkillEntry, TestResult } from "../daemon/types";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

export interface Sent {
  method: string;
  path: string;
  body: unknown;
}

const fields: Record<string, FieldInfo> = {
  user_name: { kind: "text", live: true },
  gemini_api_key: { kind: "secret", live: true },
  openai_api_key: { kind: "secret", live: true },
  openrouter_api_key: { kind: "secret", live: true },
  recraft_api_key: { kind: "secret", live: true },
  unsplash_access_key: { kind: "secret", live: true },
  vector_api_key: { kind: "secret", live: true },
  image_provider: { kind: "choice", live: true, options: ["gemini", "openai", "openrouter", "codex"], default: "gemini" },
  image_api_base_url: { kind: "text", live: true, default: "https://openrouter.ai/api/v1" },
  openrouter_image_model: { kind: "text", live: true, default: "recraft/recraft-v4.1" },
  openrouter_vector_model: { kind: "text", live: true, default: "recraft/recraft-v4.1-vector" },
  vector_api_base_url: { kind: "text", live: true },
  gemini_image_model: { kind: "text", live: true, default: "gemini-2.5-flash-image" },
  openai_image_model: { kind: "text", live: true, default: "gpt-image-1" },
  disable_web_fonts: { kind: "toggle", live: false, default: false },
  allow_private_fetch: { kind: "toggle", live: false, default: false },
  renderer: { kind: "choice", live: false, options: ["chrome", "none"], default: "chrome" },
  generate_concurrency: { kind: "number", live: false, min: 1, max: 16, default: 2 },
  generate_max_pending: { kind: "number", live: false, min: 1, max: 100, default: 8 },
  max_undo_history: { kind: "number", live: false, min: 10, max: 1000, default: 50 },
};

// Keeps values and secrets as the daemon would and answers the settings, test, health and
// skills routes. A test changes `tests`, `fail` or the records to steer the answers.
export class FakeDaemon {
  sent: Sent[] = [];
  values: Record<string, string | number | boolean | null> = {};
  secrets: Record<string, SecretInfo> = {};
  restart: string[] = [];
  tests: Record<string, TestResult> = {};
  skills: SkillEntry[] = [];
  healthDown = false;
  // path → [status, message] for a forced failure
  fail: Record<string, [number, string]> = {};

  constructor() {
    for (const [k, f] of Object.entries(fields)) if (f.kind !== "secret") this.values[k] = null;
    for (const [k, f] of Object.entries(fields)) if (f.kind === "secret") this.secrets[k] = { set: false };
  }

  view(): SettingsView {
    return {
      path: "/home/u/.vantle/config.json",
      values: { ...this.values },
      secrets: structuredClone(this.secrets),
      fields,
      restart: [...this.restart],
    };
  }

  requests(method: string, path: string): Sent[] {
    return this.sent.filter((s) => s.method === method && s.path === path);
  }

  private patch(body: Record<string, unknown>) {
    for (const [k, v] of Object.entries(body)) {
      if (fields[k]?.kind === "secret") {
        const key = String(v ?? "");
        this.secrets[k] = key ? { set: true, source: "config", ...(key.length >= 12 ? { hint: key.slice(-4) } : {}) } : { set: false };
      } else {
        this.values[k] = v === "" || v === false ? null : (v as string | number | boolean | null);
        if (!fields[k]?.live && !this.restart.includes(k)) this.restart.push(k);
      }
    }
  }

  handle = async (url: string, init?: RequestInit): Promise<Response> => {
    const method = init?.method ?? "GET";
    const body = init?.body ? JSON.parse(String(init.body)) : undefined;
    this.sent.push({ method, path: url, body });
    const json = (status: number, value: unknown) =>
      new Response(value === undefined ? "" : JSON.stringify(value), { status, headers: { "Content-Type": "application/json" } });
    const forced = this.fail[`${method} ${url}`];
    if (forced) return json(forced[0], { error: forced[1] });
    if (url === "/api/health") {
      if (this.healthDown) throw new TypeError("Failed to fetch");
      return json(200, { ok: true, version: "0.1.10", protocol: 1 });
    }
    if (url === "/api/settings" && method === "GET") return json(200, this.view());
    if (url === "/api/settings" && method === "PATCH") {
      this.patch(body);
      return json(200, this.view());
    }
    if (url === "/api/settings/test") return json(200, this.tests[body.provider] ?? { ok: true, message: "Key works." });
    if (url === "/api/agent/skills" && method === "GET") return json(200, { skills: this.skills });
    if (url === "/api/agent/skills" && method === "POST") {
      const entry = { id: `vantle:${body.name}`, name: String(body.name).replace(/\.(md|markdown|zip)$/, ""), source: "vantle", dir: `/h/skills/${body.name}` };
      return json(201, entry);
    }
    if (url.startsWith("/api/agent/skills/") && method === "DELETE") return json(204, undefined);
    return json(404, { error: "not found" });
  };
}

export function installFake(fake: FakeDaemon): void {
  setFetch(fake.handle);
}

export interface Rendered {
  container: HTMLElement;
  root: Root;
  unmount(): void;
}

export async function render(node: ReactNode): Promise<Rendered> {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false, staleTime: Infinity } } });
  const container = document.createElement("div");
  document.body.appendChild(container);
  const root = createRoot(container);
  await act(async () => root.render(<QueryClientProvider client={client}>{node}</QueryClientProvider>));
  await settle();
  return {
    container,
    root,
    unmount() {
      act(() => root.unmount());
      container.remove();
    },
  };
}

// Lets pending requests and renders finish.
export async function settle(): Promise<void> {
  for (let i = 0; i < 5; i++) {
    await act(async () => {
      await new Promise((r) => setTimeout(r, 0));
    });
  }
}

const valueSetter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;

export async function typeInto(el: HTMLInputElement, text: string): Promise<void> {
  await act(async () => {
    el.focus();
    valueSetter.call(el, text);
    el.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

export async function blur(el: HTMLElement): Promise<void> {
  await act(async () => el.blur());
  await settle();
}

export async function key(el: HTMLElement, k: string): Promise<void> {
  await act(async () => {
    el.dispatchEvent(new KeyboardEvent("keydown", { key: k, bubbles: true }));
  });
  await settle();
}

export async function click(el: Element | null | undefined): Promise<void> {
  if (!el) throw new Error("nothing to click");
  await act(async () => (el as HTMLElement).click());
  await settle();
}

export async function choose(el: HTMLSelectElement, value: string): Promise<void> {
  await act(async () => {
    el.value = value;
    el.dispatchEvent(new Event("change", { bubbles: true }));
  });
  await settle();
}

// The element whose accessible label is label (aria-label), within scope.
export function byLabel<T extends HTMLElement = HTMLElement>(label: string, scope: ParentNode = document, tag = ""): T {
  const el = scope.querySelector<T>(`${tag}[aria-label="${label.replace(/["\\]/g, "\\$&")}"]`);
  if (!el) throw new Error(`no element labelled ${label}`);
  return el;
}

export function button(text: string, scope: ParentNode = document): HTMLButtonElement {
  const found = Array.from(scope.querySelectorAll("button")).find((b) => b.textContent?.trim() === text);
  if (!found) throw new Error(`no button ${text}`);
  return found;
}

export const queryButton = (text: string, scope: ParentNode = document) =>
  Array.from(scope.querySelectorAll("button")).find((b) => b.textContent?.trim() === text) ?? null;

export const section = (title: string) => byLabel(title);
export const pageText = () => document.body.textContent ?? "";
