// Where the daemon is and how to prove who we are. The desktop shell (and the daemon's own index
// page) sets `window.__VANTLE__`; it is read on every request so a late assignment still counts.

export interface Connection {
  apiBase: string;
  token: string;
}

interface VantleGlobal {
  apiBase?: unknown;
  token?: unknown;
  // Set by the desktop program for a page loaded after its daemon ended.
  ended?: unknown;
}

declare global {
  interface Window {
    __VANTLE__?: VantleGlobal;
  }
}

// Once the desktop program's daemon has ended, its address and token lead nowhere safe: another
// program may have taken the port by now. From then on nothing is sent there: calls fail at once
// and streams close. The program's restart brings a new page with the new address and token.
let closed = false;
const closeWatchers = new Set<() => void>();

export function closeConnection(): void {
  if (closed) return;
  closed = true;
  for (const fn of Array.from(closeWatchers)) fn();
}

export function connectionClosed(): boolean {
  return closed || (globalThis as { __VANTLE__?: VantleGlobal }).__VANTLE__?.ended === true;
}

// Calls fn when the connection closes (at once when it already has); returns the function that
// stops watching.
export function whenConnectionCloses(fn: () => void): () => void {
  if (connectionClosed()) {
    fn();
    return () => undefined;
  }
  closeWatchers.add(fn);
  return () => void closeWatchers.delete(fn);
}

// Tests start each case with an open connection.
export function reopenConnectionForTests(): void {
  closed = false;
}

export function readConnection(): Connection {
  const raw = (globalThis as { __VANTLE__?: VantleGlobal }).__VANTLE__;
  let apiBase = typeof raw?.apiBase === "string" ? raw.apiBase : "";
  if (apiBase.endsWith("/")) apiBase = apiBase.slice(0, -1);
  const token = typeof raw?.token === "string" ? raw.token : "";
  return { apiBase, token };
}

// An address for places that cannot send headers (event streams, images, frames): the token
// rides in the query.
export function daemonUrl(path: string): string {
  // An address that loads nothing: images and streams made now reach no one.
  if (connectionClosed()) return "about:blank";
  const { apiBase, token } = readConnection();
  let url = apiBase + path;
  if (token) url += (path.includes("?") ? "&" : "?") + "token=" + encodeURIComponent(token);
  return url;
}

// One path segment or query value, percent-encoded.
export const seg = (value: string): string => encodeURIComponent(value);

// The daemon's own page is opened as "/?token=…" (the token reaches the page through the
// connection object). Once the page has loaded, the address bar, the history and anything the
// address is copied into must not keep it: the query member goes, the rest stays. A reload, a new
// tab or a bookmark of the bare address still opens the page: the daemon answered the first load
// with a cookie of its own (HttpOnly, this origin only) that it accepts for the page alone.
export function dropTokenFromAddress(
  loc: Pick<Location, "href"> = window.location,
  hist: Pick<History, "replaceState" | "state"> = window.history,
): void {
  const url = new URL(loc.href);
  if (!url.searchParams.has("token")) return;
  url.searchParams.delete("token");
  hist.replaceState(hist.state, "", url.pathname + url.search + url.hash);
}
