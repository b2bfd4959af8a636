// Durations and token counts as the transcript's footers show them.
import type { Usage } from "./turns";

export function formatDuration(ms: number): string {
  const total = Math.max(0, Math.floor(ms / 1000));
  if (total < 60) return `${total}s`;
  return `${Math.floor(total / 60)}m ${total % 60}s`;
}

export function formatTokens(n: number): string {
  if (n < 1000) return String(n);
  const k = n / 1000;
  return n >= 10_000 ? `${Math.round(k)}k` : `${(Math.round(k * 10) / 10).toFixed(1)}k`;
}

// Input the model read for the first time: cached reads and cache writes are not fresh.
export const freshInput = (u: Usage): number => Math.max(0, u.inputTokens - u.cachedInputTokens - u.cacheWriteTokens);

export const shownTokens = (u: Usage): number => freshInput(u) + u.outputTokens;

export function elapsed(from: string, to: string): number {
  const a = Date.parse(from);
  const b = Date.parse(to);
  return Number.isFinite(a) && Number.isFinite(b) ? b - a : 0;
}
