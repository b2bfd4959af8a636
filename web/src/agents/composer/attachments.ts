// What the composer accepts as an attachment, and how images are made small enough to send.

export const maxKept = 4;
export const maxTextBytes = 204_800;
export const keepAsIs = 2_097_152;
export const maxPrepared = 10_485_760;
export const maxSide = 2048;
export const quality = 0.85;

export const notAccepted = "Attach images, or .md, .txt, .csv, .json or .svg files.";
export const tooLargeText = (name: string) => `${name} is over 200 KB. Attach the part the design needs.`;
export const unreadable = "This image could not be read. Try a PNG, JPG, or WebP file.";
export const stillTooLarge = "This image is still over 10 MB after compressing.";

const textExtensions = [".md", ".markdown", ".txt", ".csv", ".json", ".svg"];
const sentAsIs = new Set(["image/png", "image/jpeg", "image/webp"]);

const lower = (s: string) => s.toLowerCase();
export const isSvg = (f: { name: string; type: string }) => f.type === "image/svg+xml" || lower(f.name).endsWith(".svg");
export const isTextFile = (f: { name: string }) => textExtensions.some((e) => lower(f.name).endsWith(e));
// Raster images; an SVG travels as its own text, never redrawn.
export const isImage = (f: { name: string; type: string }) => f.type.startsWith("image/") && !isSvg(f);
export const isAccepted = (f: { name: string; type: string }) => isImage(f) || isTextFile(f) || isSvg(f);

export class AttachError extends Error {}

// The checks that need no decoding: kind and the text limit. Throws the line to show.
export function check(f: File): void {
  if (!isAccepted(f)) throw new AttachError(notAccepted);
  if (!isImage(f) && f.size > maxTextBytes) throw new AttachError(tooLargeText(f.name));
}

export const needsPreparing = (f: File) => isImage(f) && !(sentAsIs.has(f.type) && f.size <= keepAsIs);

// The drawn size: the longer side at most 2048, never enlarged, no side below 1.
export function fitted(width: number, height: number): { width: number; height: number } {
  const scale = Math.min(1, maxSide / Math.max(width, height));
  return { width: Math.max(1, Math.round(width * scale)), height: Math.max(1, Math.round(height * scale)) };
}

export function preparedName(source: string, ext: "webp" | "jpg"): string {
  const dot = source.lastIndexOf(".");
  const stem = dot > 0 ? source.slice(0, dot) : source;
  return `${stem || "image"}.${ext}`;
}

// The new list after adding files: the old ones first, at most four kept.
export const appended = (existing: File[], added: File[]): File[] => [...existing, ...added].slice(0, maxKept);

// A chip's size text for a text file.
export const sizeText = (bytes: number) => `${Math.max(1, Math.round(bytes / 1024))} KB`;

const extOf = (type: string) => {
  const sub = type.split("/")[1]?.split("+")[0] ?? "png";
  return sub === "jpeg" ? "jpg" : sub;
};

// A whole SVG document, optionally after an XML declaration, comments and a doctype.
const svgDocument = /^\s*(?:<\?xml[^]*?\?>\s*)?(?:(?:<!--[^]*?-->|<!DOCTYPE[^>]*>)\s*)*<svg[\s>][^]*<\/svg>\s*$/i;
export const isSvgDocument = (text: string) => svgDocument.test(text);

// What a paste into the prompt attaches: the clipboard's usable files (without the generic
// "image.png" a browser adds beside real files), else a pasted SVG document. Generic image names
// are numbered after the attachments already there.
export function pastedFiles(files: File[], text: string, existing: number): File[] {
  let usable = files.filter((f) => isAccepted(f));
  const named = usable.filter((f) => f.name !== "image.png");
  if (named.length > 0) usable = named;
  if (usable.length > 0) {
    return usable.map((f, i) =>
      isImage(f) && (f.name === "image.png" || f.name === "")
        ? new File([f], `Pasted image ${existing + i + 1}.${extOf(f.type)}`, { type: f.type })
        : f,
    );
  }
  if (isSvgDocument(text)) return [new File([text.trim()], `Pasted SVG ${existing + 1}.svg`, { type: "image/svg+xml" })];
  return [];
}

function decode(f: File): Promise<ImageBitmap | HTMLImageElement> {
  if (typeof createImageBitmap === "function") return createImageBitmap(f);
  return new Promise((resolve, reject) => {
    const url = URL.createObjectURL(f);
    const img = new Image();
    img.onload = () => {
      URL.revokeObjectURL(url);
      resolve(img);
    };
    img.onerror = () => {
      URL.revokeObjectURL(url);
      reject(new Error("decode"));
    };
    img.src = url;
  });
}

const encode = (canvas: HTMLCanvasElement, type: string): Promise<Blob | null> =>
  new Promise((resolve) => canvas.toBlob((b) => resolve(b), type, quality));

// Decodes the image, draws it at most 2048 px on its longer side and encodes it as WebP, or as
// JPEG on white where the browser cannot write WebP.
export async function prepareImage(f: File): Promise<File> {
  let source: ImageBitmap | HTMLImageElement;
  try {
    source = await decode(f);
  } catch {
    throw new AttachError(unreadable);
  }
  const w = "naturalWidth" in source ? source.naturalWidth : source.width;
  const h = "naturalHeight" in source ? source.naturalHeight : source.height;
  if (!w || !h) throw new AttachError(unreadable);
  const size = fitted(w, h);
  const canvas = document.createElement("canvas");
  canvas.width = size.width;
  canvas.height = size.height;
  const ctx = canvas.getContext("2d");
  if (!ctx) throw new AttachError(unreadable);
  ctx.drawImage(source, 0, 0, size.width, size.height);
  let blob = await encode(canvas, "image/webp");
  let ext: "webp" | "jpg" = "webp";
  if (!blob || blob.type !== "image/webp") {
    ctx.globalCompositeOperation = "destination-over";
    ctx.fillStyle = "#FFFFFF";
    ctx.fillRect(0, 0, size.width, size.height);
    blob = await encode(canvas, "image/jpeg");
    ext = "jpg";
  }
  if ("close" in source) source.close();
  if (!blob) throw new AttachError(unreadable);
  return new File([blob], preparedName(f.name, ext), { type: blob.type });
}

// One picked or pasted file made ready to attach, or the line that refuses it.
export async function prepare(f: File): Promise<File> {
  check(f);
  const out = needsPreparing(f) ? await prepareImage(f) : f;
  if (out.size > maxPrepared) throw new AttachError(stillTooLarge);
  return out;
}
