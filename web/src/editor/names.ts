// Default names of new layers: the base name and one more than the largest number already used
// with it on the page ("Rectangle 3" and "Rectangle 7" make "Rectangle 8").
export const baseNames = {
  frame: "Frame",
  rectangle: "Rectangle",
  ellipse: "Ellipse",
  text: "Text",
  line: "Line",
  pen: "Vector",
} as const;

interface Named {
  name?: unknown;
  children?: unknown;
}

export function nextNumber(base: string, page: readonly Named[]): number {
  const prefix = base + " ";
  let max = 0;
  const stack: unknown[] = [...page];
  while (stack.length) {
    const n = stack.pop() as Named | null;
    if (!n || typeof n !== "object") continue;
    const name = n.name;
    if (typeof name === "string" && name.startsWith(prefix)) {
      const rest = name.slice(prefix.length);
      if (/^[0-9]+$/.test(rest)) {
        const v = Number(rest);
        if (v > max) max = v;
      }
    }
    if (Array.isArray(n.children)) for (const c of n.children) stack.push(c);
  }
  return max + 1;
}

export function defaultName(base: string, page: readonly Named[]): string {
  return `${base} ${nextNumber(base, page)}`;
}
