// Label colours for the canvas background: the palette whose label colour stands out more.
export type PaletteName = "dark" | "light";

export const palettes: Record<PaletteName, Record<string, string>> = {
  dark: {
    "--canvas-label": "#A4A4A7",
    "--canvas-label-dim": "#868689",
    "--canvas-select-text": "var(--vantle-select)",
    "--canvas-glow-text": "#607DFF",
    "--canvas-text": "var(--vantle-text)",
    "--canvas-text-muted": "var(--vantle-text-muted)",
  },
  light: {
    "--canvas-label": "#545457",
    "--canvas-label-dim": "#616164",
    "--canvas-select-text": "#5B3FD9",
    "--canvas-glow-text": "#334FD6",
    "--canvas-text": "#232326",
    "--canvas-text-muted": "#545457",
  },
};

export const defaultCanvasBackground = "#0A0A0C";

function parseHex(color: string): [number, number, number] | null {
  const m = /^#([0-9a-f]{3}|[0-9a-f]{6})$/i.exec(color.trim());
  if (!m) return null;
  let h = m[1];
  if (h.length === 3) h = h.split("").map((c) => c + c).join("");
  return [0, 2, 4].map((i) => parseInt(h.slice(i, i + 2), 16)) as [number, number, number];
}

function channel(c: number): number {
  const v = c / 255;
  return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
}

export function luminance(rgb: [number, number, number]): number {
  return 0.2126 * channel(rgb[0]) + 0.7152 * channel(rgb[1]) + 0.0722 * channel(rgb[2]);
}

export function contrastRatio(a: [number, number, number], b: [number, number, number]): number {
  const la = luminance(a);
  const lb = luminance(b);
  return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05);
}

// The colour of lines, pen paths and text drawn straight onto the page: the templates' black,
// or white on a dark canvas where black would not be seen.
export function inkFor(background: string | null | undefined): string {
  return paletteFor(background) === "dark" ? "#FFFFFF" : "#000000";
}

export function paletteFor(background: string | null | undefined): PaletteName {
  const bg = parseHex(background ?? defaultCanvasBackground);
  if (!bg) return "dark";
  const dark = contrastRatio(parseHex(palettes.dark["--canvas-label"])!, bg);
  const light = contrastRatio(parseHex(palettes.light["--canvas-label"])!, bg);
  return light > dark ? "light" : "dark";
}
