// Exporting layers as image files: one layer row by row, or several layers at once, with the
// progress, result and warning toasts.
import { toast } from "sonner";
import { exportFile } from "../daemon/api";
import type { ExportSetting } from "../stores/exportSettings";
import { exportFileName, layerBaseName, planFiles } from "./formats";
import { fileSaver, type SaveKind } from "./save";
import { readWarnings, warningTitle } from "./warnings";

export interface ExportLayer {
  id: string;
  name: unknown;
}

const messageOf = (err: unknown) => (err instanceof Error ? err.message : String(err));

// The progress toast without its spinner, once the bytes are there: a save may now wait on the
// person in a dialog, and a spinner drawn all that while (in software, without a GPU) takes the
// very time the dialog needs to appear.
// It stays until the result replaces it, however long the dialog is open.
export function stillToast(title: string, id: string | number): void {
  toast(title, { id, duration: Infinity });
}

// Each row in turn: exported, saved (a cancelled save only dismisses its toast), then reported.
export async function exportLayer(docId: string, layer: ExportLayer, rows: ExportSetting[]): Promise<void> {
  const saver = fileSaver();
  for (const row of rows) {
    const file = exportFileName(layerBaseName(layer.name), row.format, row.scale);
    const id = toast.loading(`Exporting ${file}…`);
    try {
      const answer = await exportFile(docId, layer.id, row.format, row.scale);
      stillToast(`Exporting ${file}…`, id);
      if (!(await saver.saveFile(file, answer.blob, row.format as SaveKind))) {
        toast.dismiss(id);
        continue;
      }
      toast.success(`Exported ${file}`, { id });
      const warnings = readWarnings(answer.headers);
      if (warnings.count > 0) toast.warning(warningTitle(warnings.count), { description: warnings.list[0] });
    } catch (err) {
      toast.error(`Export ${file} failed: ${messageOf(err)}`, { id });
    }
  }
}

// One file per layer and row, with unique names, saved into one place; failures do not stop
// the rest and are summed up at the end.
export async function exportLayers(docId: string, layers: ExportLayer[], rows: ExportSetting[]): Promise<void> {
  const files = planFiles(layers, rows);
  if (files.length === 0) return;
  let batch;
  try {
    batch = await fileSaver().startBatch();
  } catch (err) {
    toast.error(`Export failed: ${messageOf(err)}`);
    return;
  }
  if (!batch) return;
  const n = files.length;
  const id = toast.loading(`Exporting 1 of ${n}…`);
  let saved = 0;
  let warningCount = 0;
  let firstWarning: string | undefined;
  const failures: string[] = [];
  for (const [i, f] of files.entries()) {
    toast.loading(`Exporting ${i + 1} of ${n}…`, { id });
    try {
      const answer = await exportFile(docId, f.layerId, f.format, f.scale);
      await batch.save(f.fileName, answer.blob, f.format as SaveKind);
      saved++;
      const w = readWarnings(answer.headers);
      warningCount += w.count;
      firstWarning ??= w.list[0];
    } catch (err) {
      failures.push(`${f.fileName}: ${messageOf(err)}`);
    }
  }
  if (saved > 0) {
    const where = batch.folder ? ` to ${batch.folder}` : "";
    toast.success(`Exported ${saved} ${saved === 1 ? "file" : "files"}${where}`, { id });
  } else {
    toast.dismiss(id);
  }
  if (failures.length > 0) toast.error(`${failures.length} of ${n} files failed to export`, { description: failures[0] });
  if (warningCount > 0) toast.warning(warningTitle(warningCount), { description: firstWarning });
}
