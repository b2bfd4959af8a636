import { connectionClosed, readConnection } from "./connection";

// A failed daemon call: the HTTP status and the daemon's own message (or the status text).
export class ApiError extends Error {
  readonly status: number;
  constructor(status: number, message: string) {
    super(message);
    this.name = "ApiError";
    this.status = status;
  }
}

export function isApiError(err: unknown): err is ApiError {
  return err instanceof ApiError;
}

type FetchFn = (input: string, init?: RequestInit) => Promise<Response>;

let fetchImpl: FetchFn | null = null;

// Tests hand in their own fetch; null restores the browser's.
export function setFetch(fn: FetchFn | null): void {
  fetchImpl = fn;
}

// What a call that got no answer at all says, in place of the web view's own words ("Load
// failed", "Failed to fetch"), which tell a person nothing.
export const noAnswerText = "No answer from the Vantle daemon.";
let unreachable = noAnswerText;

// Set when the page knows why the daemon cannot answer (the desktop program's daemon ended);
// null restores the plain text.
export function setUnreachableText(text: string | null): void {
  unreachable = text ?? noAnswerText;
}

async function doFetch(url: string, init: RequestInit): Promise<Response> {
  // The daemon ended: its old address is not called, and the token goes nowhere.
  if (connectionClosed()) throw new Error(unreachable);
  try {
    return await (fetchImpl ?? ((u, i) => globalThis.fetch(u, i)))(url, init);
  } catch (err) {
    // A call the caller cancelled stays a cancellation.
    if (init.signal?.aborted || (err instanceof Error && err.name === "AbortError")) throw err;
    throw new Error(unreachable, { cause: err });
  }
}

export interface RequestOptions {
  method?: string;
  body?: unknown;
  signal?: AbortSignal;
}

function headersFor(hasBody: boolean): Record<string, string> {
  const { token } = readConnection();
  const headers: Record<string, string> = {};
  if (token) headers.Authorization = "Bearer " + token;
  if (hasBody) headers["Content-Type"] = "application/json";
  return headers;
}

function errorMember(text: string): string | null {
  try {
    const parsed: unknown = JSON.parse(text);
    if (parsed && typeof parsed === "object" && !Array.isArray(parsed) && "error" in parsed) {
      return String((parsed as { error: unknown }).error);
    }
  } catch {
    // not JSON
  }
  return null;
}

function statusText(res: Response): string {
  return res.statusText || `HTTP ${res.status}`;
}

export async function daemonRequest<T = unknown>(path: string, opts: RequestOptions = {}): Promise<T> {
  const { apiBase } = readConnection();
  const hasBody = opts.body !== undefined;
  const res = await doFetch(apiBase + path, {
    method: opts.method ?? "GET",
    headers: headersFor(hasBody),
    body: hasBody ? JSON.stringify(opts.body) : undefined,
    signal: opts.signal,
  });
  const text = await res.text();
  if (!res.ok) {
    throw new ApiError(res.status, errorMember(text) ?? statusText(res));
  }
  if (text === "") return undefined as T;
  try {
    return JSON.parse(text) as T;
  } catch {
    throw new Error(`invalid answer from ${path}: not JSON`);
  }
}

export interface BlobAnswer {
  blob: Blob;
  headers: Headers;
}

export async function daemonPostBlob(path: string, body: unknown): Promise<BlobAnswer> {
  const { apiBase } = readConnection();
  const res = await doFetch(apiBase + path, {
    method: "POST",
    headers: headersFor(true),
    body: JSON.stringify(body),
  });
  if (!res.ok) {
    const text = await res.text();
    throw new ApiError(res.status, errorMember(text) ?? (text !== "" ? text : statusText(res)));
  }
  return { blob: await res.blob(), headers: res.headers };
}
