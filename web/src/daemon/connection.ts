// Where the daemon is and how to prove who we are. The desktop shell (and the daemon's own index
// page) sets `window.__VANTLE__`; it is read on every request so a late assignment still counts.

export interface Connection {
  apiBase: string;
  token: string;
}

interface VantleGlobal {
  apiBase?: unknown;
  token?: unknown;
}

declare global {
  interface Window {
    __VANTLE__?: VantleGlobal;
  }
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
  const { apiBase, token } = readConnection();
  let url = apiBase + path;
  if (token) url += (path.includes("?") ? "&" : "?") + "token=" + encodeURIComponent(token);
  return url;
}

// One path segment or query value, percent-encoded.
export const seg = (value: string): string => encodeURIComponent(value);
