// Export formats, scales and the names of the files they make.
import type { ExportSetting } from "../stores/exportSettings";

export type ExportFormat = "png" | "jpeg" | "webp" | "svg" | "pdf";

export const exportFormats: { value: ExportFormat; label: string }[] = [
  { value: "png", label: "PNG" },
  { value: "jpeg", label: "JPG" },
  { value: "webp", label: "WEBP" },
  { value: "svg", label: "SVG" },
  { value: "pdf", label: "PDF" },
];

export const exportScales = [0.5, 1, 2, 3, 4] as const;

export const scaleLabel = (scale: number) => `${scale}x`;

// Only raster formats have a size; vector formats keep every size.
export const isRaster = (format: string) => format === "png" || format === "jpeg" || format === "webp";

const extensionOf = (format: string) => (format === "jpeg" ? "jpg" : format);

export const layerBaseName = (name: unknown) => (typeof name === "string" && name.trim() !== "" ? name.trim() : "Layer");

// "<name>[@<scale>x].<ext>": the scale suffix only for raster formats at a scale other than 1.
export function exportFileName(base: string, format: string, scale: number): string {
  const suffix = isRaster(format) && scale !== 1 ? `@${scale}x` : "";
  return `${base}${suffix}.${extensionOf(format)}`;
}

// The row "Add export" appends: the last raster row one scale larger (kept at the largest),
// otherwise PNG at 1x.
export function nextRow(rows: ExportSetting[]): ExportSetting {
  const last = rows[rows.length - 1];
  if (!last || !isRaster(last.format)) return { format: "png", scale: 1 };
  const larger = exportScales.find((s) => s > last.scale);
  return { format: last.format, scale: larger ?? exportScales[exportScales.length - 1] };
}

export interface PlannedFile {
  layerId: string;
  fileName: string;
  format: string;
  scale: number;
}

// One file per layer and row. Names that would clash, letter case aside, get " 2", " 3" and so
// on after the layer name, before the scale suffix, so no download overwrites another.
export function planFiles(layers: { id: string; name: unknown }[], rows: ExportSetting[]): PlannedFile[] {
  const taken = new Set<string>();
  const out: PlannedFile[] = [];
  for (const layer of layers) {
    const base = layerBaseName(layer.name);
    for (const row of rows) {
      let fileName = exportFileName(base, row.format, row.scale);
      for (let n = 2; taken.has(fileName.toLowerCase()); n++) fileName = exportFileName(`${base} ${n}`, row.format, row.scale);
      taken.add(fileName.toLowerCase());
      out.push({ layerId: layer.id, fileName, format: row.format, scale: row.scale });
    }
  }
  return out;
}
