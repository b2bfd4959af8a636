// Files that leave the editor: the project file, HTML code copied to the clipboard, and the
// browser downloads that stand in for the desktop app's save commands.
import { toast } from "sonner";
import { exportCode, getDocument } from "../daemon/api";
import { loadDesktop } from "../desktop/bridge";
import { stillToast } from "./flows";

// A download through an object address on a temporary link, revoked a second later.
export function download(fileName: string, blob: Blob): void {
  const url = URL.createObjectURL(blob);
  const a = document.createElement("a");
  a.href = url;
  a.download = fileName;
  a.style.display = "none";
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

export type TextKind = "vantle" | "html";

// Resolves whether the file was saved: inside the desktop app the user picks the place and a
// cancel answers false; a download always counts as saved.
export async function saveTextFile(fileName: string, contents: string, kind: TextKind = "vantle"): Promise<boolean> {
  const d = await loadDesktop();
  if (d) return d.saveTextFile({ fileName, contents, kind });
  download(fileName, new Blob([contents], { type: kind === "html" ? "text/html" : "application/json" }));
  return true;
}

const messageOf = (err: unknown) => (err instanceof Error ? err.message : String(err));

// The document's JSON text as "<name>.vnt", read fresh so that it matches what the daemon holds.
export async function exportProject(docId: string): Promise<void> {
  try {
    const doc = await getDocument(docId);
    if (await saveTextFile(`${doc.info.name}.vnt`, doc.raw, "vantle")) toast.success("Project exported");
  } catch (err) {
    toast.error(messageOf(err));
  }
}

export type HtmlFormat = "html-css" | "html-tailwind";
export const htmlFormatLabel: Record<HtmlFormat, string> = { "html-css": "HTML + CSS", "html-tailwind": "HTML + Tailwind" };

export function warningsToast(warnings: string[] | null | undefined): void {
  const list = warnings ?? [];
  if (list.length === 0) return;
  toast.warning(`Exported with ${list.length} ${list.length === 1 ? "warning" : "warnings"}`, { description: list[0] });
}

// The clipboard item is built from the pending answer where the browser allows it, so that the
// write still counts as part of the user's gesture; otherwise the text is written when it comes.
async function writeHtml(pending: Promise<string>): Promise<void> {
  const clip = navigator.clipboard;
  const Item = (globalThis as { ClipboardItem?: typeof ClipboardItem }).ClipboardItem;
  if (Item && typeof clip?.write === "function") {
    const blob = pending.then((html) => new Blob([html], { type: "text/plain" }));
    try {
      await clip.write([new Item({ "text/plain": blob })]);
      return;
    } catch (err) {
      // A failed export is the error to show, not the clipboard's refusal of it.
      await pending;
      if (typeof clip.writeText !== "function") throw err;
    }
  }
  await clip.writeText(await pending);
}

export async function copyHtml(docId: string, nodes: string[], format: HtmlFormat): Promise<void> {
  if (nodes.length === 0) return;
  const id = toast.loading("Copying HTML…");
  try {
    let warnings: string[] | null = null;
    await writeHtml(exportCode(docId, nodes, format).then((r) => {
      warnings = r.warnings;
      return r.html;
    }));
    toast.success(`Copied ${htmlFormatLabel[format]}`, { id });
    warningsToast(warnings);
  } catch (err) {
    toast.error(`Copy HTML failed: ${messageOf(err)}`, { id });
  }
}

// One frame's code as "<project name>-export.html": a save through the desktop app, or a download.
export async function exportHtml(docId: string, nodes: string[], projectName: string, format: HtmlFormat = "html-css"): Promise<void> {
  if (nodes.length === 0) return;
  const id = toast.loading("Exporting HTML…");
  try {
    const { html, warnings } = await exportCode(docId, nodes, format);
    stillToast("Exporting HTML…", id);
    if (!(await saveTextFile(`${projectName}-export.html`, html, "html"))) {
      toast.dismiss(id);
      return;
    }
    toast.success(`Exported ${htmlFormatLabel[format]}`, { id });
    warningsToast(warnings);
  } catch (err) {
    toast.error(`Export HTML failed: ${messageOf(err)}`, { id });
  }
}
