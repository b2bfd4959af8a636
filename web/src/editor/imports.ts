// The rules of image and Figma imports by drop and paste: which files count, their limits, the
// names and sizes of the new rectangles, their row, the base64 form and the Figma texts.
import type { FigmaImport } from "../daemon/types";
import type { Point, Rect, Size } from "../geometry/viewport";

export const imageLimit = 20 * 1024 * 1024;
export const figmaLimit = 100 * 1024 * 1024;
export const rowGap = 20;

export const noUsableFile = "Drop PNG, JPEG, WebP, GIF, SVG images or a Figma .fig file.";
export const tooLargeImage = (name: string) => `${name} is larger than 20 MB.`;
export const tooLargeFigma = (name: string) => `${name} is larger than 100 MB.`;
export const couldNotAdd = (name: string, reason: string) => `Could not add ${name}: ${reason}`;

const imageTypes = new Set(["image/png", "image/jpeg", "image/webp", "image/gif", "image/svg+xml"]);
const imageExtensions = new Set(["png", "jpg", "jpeg", "webp", "gif", "svg"]);

const extension = (name: string) => {
  const dot = name.lastIndexOf(".");
  return dot > 0 ? name.slice(dot + 1).toLowerCase() : "";
};

export const isFigmaFile = (f: { name: string }) => extension(f.name) === "fig";

export const isImageFile = (f: { name: string; type: string }) =>
  imageTypes.has(f.type) || (f.type === "" && imageExtensions.has(extension(f.name)));

export function sortFiles<F extends { name: string; type: string }>(files: F[]): { images: F[]; figma: F[] } {
  return { images: files.filter((f) => !isFigmaFile(f) && isImageFile(f)), figma: files.filter(isFigmaFile) };
}

// The file name without its extension; "Image" when that is empty or "image".
export function imageName(fileName: string): string {
  const dot = fileName.lastIndexOf(".");
  const base = (dot >= 0 ? fileName.slice(0, dot) : fileName).trim();
  return base === "" || base === "image" ? "Image" : base;
}

// At most half the visible canvas in each direction, aspect kept, at least 1.
export function fitImage(natural: Size, view: Size, zoom: number): Size {
  const w = Math.max(1, natural.width || 1);
  const h = Math.max(1, natural.height || 1);
  const scale = Math.min(1, view.width / zoom / 2 / w, view.height / zoom / 2 / h);
  return { width: Math.max(1, Math.round(w * scale)), height: Math.max(1, Math.round(h * scale)) };
}

// Rectangles in a row, `rowGap` apart, centred on a point.
export function rowAt(sizes: Size[], at: Point): Rect[] {
  const total = sizes.reduce((s, z) => s + z.width, 0) + rowGap * Math.max(0, sizes.length - 1);
  let x = at.x - total / 2;
  return sizes.map((s) => {
    const r = { x, y: at.y - s.height / 2, width: s.width, height: s.height };
    x += s.width + rowGap;
    return r;
  });
}

export const imageRectangle = (name: string, url: string, size: Size) => ({
  type: "rectangle", name, fill: { type: "image", url, mode: "cover" }, width: size.width, height: size.height,
});

// Base64 in pieces whose lengths are multiples of three, so that no piece carries padding and no
// single call receives the whole file as arguments.
const piece = 3 * 16384;
export function toBase64(bytes: Uint8Array): string {
  const parts: string[] = [];
  for (let i = 0; i < bytes.length; i += piece) {
    const sub = bytes.subarray(i, i + piece);
    parts.push(btoa(String.fromCharCode.apply(null, sub as unknown as number[])));
  }
  return parts.join("");
}

export async function fileToBase64(file: Blob): Promise<string> {
  return toBase64(new Uint8Array(await file.arrayBuffer()));
}

export const isFigmaClipboard = (html: string) => html.includes("(figmeta)") && html.includes("(figma)");

export const importingText = (what: string) => `Importing ${what} from Figma…`;

export function importedText(r: FigmaImport): { title: string; description?: string } {
  const warnings = (r.warnings ?? []).slice(0, 3).join(" ");
  const title =
    r.pages > 0
      ? `Imported ${r.layers} layers on ${r.pages} pages from Figma`
      : `Imported ${r.layers} ${r.layers === 1 ? "layer" : "layers"} from Figma`;
  return warnings ? { title, description: warnings } : { title };
}
