// Turns what a file or folder chooser picked into the body of a skill install.

export const maxSkillBytes = 20 * 1024 * 1024; // 20 971 520

export interface SkillFilePayload {
  files: { path: string; data: string }[];
  name: string;
  replace?: boolean;
}
export interface SkillZipPayload {
  zip: string;
  name: string;
  replace?: boolean;
}
export type SkillPayload = SkillFilePayload | SkillZipPayload;

// Folders a copied skill may drag along that are never part of it.
const skippedParts = new Set([".git", "node_modules", "__MACOSX", ".DS_Store"]);

// A picked file: its name, its path below the picked folder's parent ("" when picked alone), its
// size and a way to read it.
export interface PickedFile {
  name: string;
  relativePath: string;
  size: number;
  bytes(): Promise<ArrayBuffer>;
}

export function fromFile(f: File): PickedFile {
  return {
    name: f.name,
    relativePath: (f as File & { webkitRelativePath?: string }).webkitRelativePath ?? "",
    size: f.size,
    bytes: () => f.arrayBuffer(),
  };
}

export function base64(buf: ArrayBuffer): string {
  const bytes = new Uint8Array(buf);
  let bin = "";
  for (let i = 0; i < bytes.length; i += 0x8000) {
    bin += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  }
  return btoa(bin);
}

export class PayloadError extends Error {}

const lower = (s: string) => s.toLowerCase();

// One file: a .zip of at most 20 MiB, or a lone Markdown file installed as SKILL.md.
export async function filePayload(file: PickedFile): Promise<SkillPayload> {
  const name = lower(file.name);
  if (name.endsWith(".zip")) {
    if (file.size > maxSkillBytes) throw new PayloadError("This skill is over 20 MB.");
    return { zip: base64(await file.bytes()), name: file.name };
  }
  if (name.endsWith(".md") || name.endsWith(".markdown")) {
    return { files: [{ path: "SKILL.md", data: base64(await file.bytes()) }], name: file.name };
  }
  throw new PayloadError("Pick a SKILL.md, a .zip or a skill folder.");
}

// A folder: every file below it but for version-control and package folders, paths relative to
// the folder, named after it.
export async function folderPayload(files: PickedFile[]): Promise<SkillFilePayload> {
  const kept: { path: string; file: PickedFile }[] = [];
  let folder = "";
  let total = 0;
  for (const f of files) {
    const parts = (f.relativePath || f.name).split("/").filter((p) => p !== "");
    if (parts.length < 2) continue;
    folder ||= parts[0];
    const rel = parts.slice(1);
    if (rel.some((p) => skippedParts.has(p))) continue;
    total += f.size;
    if (total > maxSkillBytes) throw new PayloadError("This folder is over 20 MB. Pick the skill’s own folder.");
    kept.push({ path: rel.join("/"), file: f });
  }
  if (kept.length === 0) throw new PayloadError("Pick a SKILL.md, a .zip or a skill folder.");
  const out: SkillFilePayload = { files: [], name: folder };
  for (const k of kept) out.files.push({ path: k.path, data: base64(await k.file.bytes()) });
  return out;
}

// The name a skill is removed by: the last part of its folder, else its name.
export function removalName(skill: { name: string; dir?: string }): string {
  const parts = (skill.dir ?? "").split(/[\\/]/).filter((p) => p !== "");
  return parts.length ? parts[parts.length - 1] : skill.name;
}
