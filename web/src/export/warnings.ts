// The warnings an image export sends in its headers.

export interface ExportWarnings {
  // The texts that could be read.
  list: string[];
  // How many warnings arose: the count header when it is a whole number above the list's length
  // (the daemon shortens long lists), else the list's length.
  count: number;
}

interface HeaderSource {
  get(name: string): string | null;
}

// "+" stands for a space, the rest is percent-encoded JSON: a list of texts. Anything that
// does not read that way gives no warnings.
function readList(raw: string | null): string[] {
  if (!raw) return [];
  try {
    const parsed: unknown = JSON.parse(decodeURIComponent(raw.replace(/\+/g, " ")));
    return Array.isArray(parsed) ? parsed.filter((w): w is string => typeof w === "string") : [];
  } catch {
    return [];
  }
}

export function readWarnings(headers: HeaderSource): ExportWarnings {
  const list = readList(headers.get("X-Vantle-Warnings"));
  const countText = headers.get("X-Vantle-Warning-Count")?.trim() ?? "";
  const stated = /^\d+$/.test(countText) ? Number(countText) : 0;
  return { list, count: stated > list.length ? stated : list.length };
}

export const warningTitle = (n: number) => `Exported with ${n} ${n === 1 ? "warning" : "warnings"}`;
