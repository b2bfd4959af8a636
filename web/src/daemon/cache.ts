// One query cache for all daemon data: its keys, how long each read stays fresh, and when a
// failed read is tried again.
import { QueryClient } from "@tanstack/react-query";
import { isApiError } from "./request";

export const keys = {
  health: ["health"] as const,
  documentList: ["documents", "list"] as const,
  document: (id: string) => ["documents", "detail", id] as const,
  content: (id: string) => ["documents", "detail", id, "content"] as const,
  state: (id: string, page?: string) =>
    page ? (["documents", "detail", id, "state", page] as const) : (["documents", "detail", id, "state"] as const),
  renders: (id: string) => ["documents", "detail", id, "render"] as const,
  render: (id: string, nodeId: string) => ["documents", "detail", id, "render", nodeId] as const,
  comments: (id: string) => ["documents", "detail", id, "comments"] as const,
  backends: ["agents", "backends"] as const,
  sessions: (id: string) => ["agents", "sessions", id] as const,
  skills: ["agents", "skills"] as const,
  styles: ["styles", "catalog"] as const,
  settings: ["settings", "view"] as const,
  updates: ["updates", "check"] as const,
};

export const fresh = {
  health: 30_000,
  documentList: 0,
  backends: 60_000,
  sessions: 0,
  skills: 30_000,
  styles: Infinity,
  settings: 0,
  updates: 6 * 3600_000,
};

// Client-side faults (a status below 500) are final; anything else gets two more tries.
export function shouldRetry(failureCount: number, error: unknown): boolean {
  if (isApiError(error) && error.status < 500) return false;
  return failureCount < 2;
}

// 1 s after the first failure, 2 s after the second.
export const retryDelay = (failureCount: number): number => 1000 * 2 ** failureCount;

export function createQueryClient(): QueryClient {
  return new QueryClient({
    defaultOptions: {
      queries: {
        staleTime: Infinity,
        retry: shouldRetry,
        retryDelay,
        refetchOnWindowFocus: false,
      },
      mutations: { retry: false },
    },
  });
}
