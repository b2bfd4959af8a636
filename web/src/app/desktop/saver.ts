// How files are saved inside the desktop program: one file through the program's save dialog
// (a cancel answers false), several into a folder the user picks first, without a dialog per file.
import type { FileSaver } from "../../export/save";
import type { Desktop } from "../../desktop/shell";

export function desktopSaver(d: Desktop): FileSaver {
  return {
    saveText: (fileName, contents, kind) => d.saveTextFile({ fileName, contents, kind }),
    saveFile: (fileName, data, kind) => d.saveBinaryFile(data, fileName, kind),
    async startBatch() {
      const folder = await d.pickExportFolder();
      if (!folder) return null;
      return {
        folder,
        // The program numbers a name already taken in the folder; the name it wrote is not needed.
        save: async (fileName, data, kind) => {
          await d.saveIntoExportFolder(data, fileName, kind);
        },
      };
    },
  };
}
