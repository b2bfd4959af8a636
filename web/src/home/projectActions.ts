// What Home does to projects: open, create, rename, delete and remove. Failures end in an
// alert dialog titled for the step that failed.
import { useQueryClient } from "@tanstack/react-query";
import { useNavigate } from "react-router";
import { createDocument, deleteDocument, openDocument, renameDocument } from "../daemon/api";
import { keys } from "../daemon/cache";
import { alert, confirm } from "../stores/dialogQueue";
import { useWorkspace } from "../stores/workspace";
import type { ProjectEntry } from "./projects";

const messageOf = (err: unknown) => (err instanceof Error ? err.message : String(err));

// Why a document could not be opened, in words about the file: the daemon names the step that
// failed and the whole path ("parse /home/u/plan.vnt: invalid character…").
export function openFailureText(path: string, err: unknown): string {
  const message = messageOf(err);
  const name = path.split(/[\\/]/).pop() || path;
  const step = /^(parse|read|create document) .+?\.(?:vnt|vantle): ([^]*)$/i.exec(message);
  if (!step) return message;
  const detail = step[2];
  switch (step[1].toLowerCase()) {
    case "parse":
      return `“${name}” is not a Vantle document, or it is damaged: its contents could not be read as one (${detail}).`;
    case "read":
      return `“${name}” could not be read: ${detail}`;
    default:
      return `“${name}” does not exist, and no new document could be made there: ${detail}`;
  }
}

export function useProjectActions() {
  const navigate = useNavigate();
  const qc = useQueryClient();

  const go = (id: string) => navigate(`/project/${id}`);

  async function openPath(path: string): Promise<void> {
    try {
      const info = await openDocument(path);
      void qc.invalidateQueries({ queryKey: keys.documentList });
      // The tab is opened here, not only by the view: several documents opened one after the
      // other (handed over together) each keep their tab, although only the last is shown.
      useWorkspace.getState().openTab({ id: info.id, name: info.name, path: info.path });
      go(info.id);
    } catch (err) {
      await alert({ title: "Could not open the file", message: openFailureText(path, err), kind: "error" });
    }
  }

  async function open(entry: ProjectEntry): Promise<void> {
    if (entry.open) {
      go(entry.id);
      return;
    }
    await openPath(entry.path);
  }

  // Resolves true once the project exists and is being opened.
  async function create(name: string): Promise<boolean> {
    try {
      const info = await createDocument(name);
      void qc.invalidateQueries({ queryKey: keys.documentList });
      go(info.id);
      return true;
    } catch (err) {
      await alert({ title: "Could not create the project", message: messageOf(err), kind: "error" });
      return false;
    }
  }

  async function rename(entry: ProjectEntry, name: string): Promise<void> {
    try {
      const { info } = await renameDocument(entry.id, name);
      useWorkspace.getState().moveProject(entry.path, { id: info.id, name: info.name, path: info.path });
      void qc.invalidateQueries({ queryKey: keys.documentList });
      void qc.invalidateQueries({ queryKey: keys.document(entry.id) });
    } catch (err) {
      await alert({ title: "Could not rename the project", message: messageOf(err), kind: "error" });
    }
  }

  async function forget(entry: ProjectEntry): Promise<void> {
    const ws = useWorkspace.getState();
    ws.closeTab(entry.id);
    if (ws.starred.includes(entry.path)) ws.toggleStar(entry.path);
    await qc.invalidateQueries({ queryKey: keys.documentList });
  }

  async function remove(entry: ProjectEntry): Promise<void> {
    if (entry.managed) {
      const ok = await confirm({
        title: `Delete “${entry.name}”?`,
        message:
          "The project folder, with its assets and the files agents made, moves to the Trash, where you can restore it. Its agent conversations and their attachments are deleted.",
        confirmLabel: "Delete",
        destructive: true,
      });
      if (!ok) return;
    }
    try {
      await deleteDocument(entry.id, entry.managed);
      await forget(entry);
    } catch (err) {
      await alert({
        title: entry.managed ? "Could not delete the project" : "Could not remove the project",
        message: messageOf(err),
        kind: "error",
      });
    }
  }

  return { open, openPath, create, rename, remove };
}
