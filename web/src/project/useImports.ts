// Images and Figma data brought onto the canvas by drop, paste or the file chooser.
import { useEffect, useRef, useState, type DragEvent } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { toast } from "sonner";
import { importFigmaClipboard, importFigmaFile, uploadAsset } from "../daemon/api";
import { keys } from "../daemon/cache";
import type { FigmaImport } from "../daemon/types";
import { useCanvasView } from "../stores/canvasView";
import { dropParent, insertOps } from "../editor/insert";
import { typingIn } from "../util/focus";
import type { Point, Rect, Size } from "../geometry/viewport";
import type { EditOp } from "../daemon/types";
import type { Editor } from "../editor/Editor";
import {
  couldNotAdd,
  figmaLimit,
  fileToBase64,
  fitImage,
  imageLimit,
  imageName,
  imageRectangle,
  importedText,
  importingText,
  isFigmaClipboard,
  noUsableFile,
  rowAt,
  sortFiles,
  tooLargeFigma,
  tooLargeImage,
} from "../editor/imports";

const messageOf = (err: unknown) => (err instanceof Error ? err.message : String(err));

// The picture's own size; one that cannot be read (an SVG without a size) counts as 100 × 100.
function naturalSize(file: Blob): Promise<Size> {
  return new Promise((resolve) => {
    const url = URL.createObjectURL(file);
    const img = new Image();
    const done = (s: Size) => {
      URL.revokeObjectURL(url);
      resolve(s);
    };
    img.onload = () => done({ width: img.naturalWidth || 100, height: img.naturalHeight || 100 });
    img.onerror = () => done({ width: 100, height: 100 });
    img.src = url;
  });
}

// Focus inside a menu, dialog or list box keeps pastes there.
function focusHoldsPaste(): boolean {
  const el = document.activeElement;
  if (typingIn(el)) return true;
  return el instanceof Element && el.closest('[role="menu"], [role="dialog"], [role="alertdialog"], [role="listbox"]') !== null;
}

export function useImports(docId: string, page: string | undefined, editor: Pick<Editor, "editing" | "selection" | "geometry" | "boxOf" | "clipboard">) {
  const qc = useQueryClient();
  const [dragging, setDragging] = useState(false);
  const ref = useRef({ editor, page });
  ref.current = { editor, page };

  async function importImages(files: File[], at: Point | null): Promise<void> {
    const { editor } = ref.current;
    if (editor.editing.pause) return void toast(editor.editing.pause.text);
    const fitting = files.filter((f) => {
      if (f.size <= imageLimit) return true;
      toast.error(tooLargeImage(f.name));
      return false;
    });
    if (fitting.length === 0) return;
    const uploaded = await Promise.all(
      fitting.map(async (f) => {
        try {
          const [asset, size] = await Promise.all([
            fileToBase64(f).then((data) => uploadAsset(docId, f.name, data)),
            naturalSize(f),
          ]);
          return { name: imageName(f.name), url: asset.url, size };
        } catch (err) {
          toast.error(couldNotAdd(f.name, messageOf(err)));
          return null;
        }
      }),
    );
    const made = uploaded.filter((u) => u !== null);
    if (made.length === 0) return;
    const st = useCanvasView.getState();
    const view = st.viewSize ?? { width: 800, height: 600 };
    const rects = rowAt(made.map((m) => fitImage(m.size, view, st.viewport.zoom)), at ?? editor.geometry.viewCentre());
    const ix = editor.geometry.ix;
    const boxOf = editor.boxOf;
    // Each rectangle goes into the container under its own centre.
    const groups = new Map<string, { node: Record<string, unknown>; rect: Rect }[]>();
    made.forEach((m, i) => {
      const r = rects[i];
      const parent = dropParent(ix, boxOf, { x: r.x + r.width / 2, y: r.y + r.height / 2 });
      const list = groups.get(parent) ?? [];
      list.push({ node: imageRectangle(m.name, m.url, { width: r.width, height: r.height }), rect: r });
      groups.set(parent, list);
    });
    const ops: EditOp[] = [];
    for (const [parent, items] of groups) ops.push(...insertOps(ix, boxOf, parent, items));
    const result = await ref.current.editor.editing.editDocument(ops);
    if (result?.ids?.length) ref.current.editor.selection.selectMany(result.ids);
  }

  async function runFigma(what: string, send: () => Promise<FigmaImport>): Promise<void> {
    const id = toast.loading(importingText(what));
    try {
      const r = await send();
      const { title, description } = importedText(r);
      toast.success(title, { id, description });
      if (r.pages === 0 && r.ids?.length) ref.current.editor.selection.selectMany(r.ids);
      void qc.invalidateQueries({ queryKey: keys.document(docId) });
      useCanvasView.getState().markFitted(false);
    } catch (err) {
      toast.error(messageOf(err), { id });
    }
  }

  async function importFigma(file: File): Promise<void> {
    const { editor, page } = ref.current;
    if (editor.editing.pause) return void toast(editor.editing.pause.text);
    if (file.size > figmaLimit) return void toast.error(tooLargeFigma(file.name));
    await runFigma(file.name, async () => importFigmaFile(docId, await fileToBase64(file), page));
  }

  async function importFigmaHtml(html: string): Promise<void> {
    const { editor, page } = ref.current;
    if (editor.editing.pause) return void toast(editor.editing.pause.text);
    await runFigma("the selection", () => importFigmaClipboard(docId, html, page));
  }

  async function importFiles(list: File[], at: Point | null): Promise<void> {
    const { images, figma } = sortFiles(list);
    if (images.length === 0 && figma.length === 0) return void toast(noUsableFile);
    await Promise.all([images.length ? importImages(images, at) : undefined, ...figma.map((f) => importFigma(f))]);
  }

  const hasFiles = (e: DragEvent) => Array.from(e.dataTransfer?.types ?? []).includes("Files");

  const dropHandlers = {
    onDragEnter: (e: DragEvent) => {
      if (!hasFiles(e)) return;
      e.preventDefault();
      setDragging(true);
    },
    onDragOver: (e: DragEvent) => {
      if (!hasFiles(e)) return;
      e.preventDefault();
      if (e.dataTransfer) e.dataTransfer.dropEffect = "copy";
      if (!dragging) setDragging(true);
    },
    onDragLeave: (e: DragEvent) => {
      const to = e.relatedTarget as Node | null;
      if (!to || !(e.currentTarget as Node).contains(to)) setDragging(false);
    },
    onDrop: (e: DragEvent) => {
      e.preventDefault();
      setDragging(false);
      const files = Array.from(e.dataTransfer?.files ?? []);
      void importFiles(files, ref.current.editor.geometry.clientToCanvas(e.clientX, e.clientY));
    },
  };

  // Pastes outside text fields, menus and dialogs: layers first, then images, then Figma data.
  useEffect(() => {
    const onPaste = (e: ClipboardEvent) => {
      if (focusHoldsPaste()) return;
      // Copied layers are pasted by the canvas, which offers the event to the layer clipboard.
      if (ref.current.editor.clipboard.hasLayers()) return;
      const data = e.clipboardData;
      if (!data) return;
      const images = sortFiles(Array.from(data.files ?? [])).images;
      if (images.length > 0) {
        e.preventDefault();
        void importImages(images, null);
        return;
      }
      const html = data.getData("text/html");
      if (html && isFigmaClipboard(html)) {
        e.preventDefault();
        void importFigmaHtml(html);
      }
    };
    window.addEventListener("paste", onPaste);
    return () => window.removeEventListener("paste", onPaste);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the listener is added again only for another document; the importers read it through refs
  }, [docId]);

  return { dragging, dropHandlers, importFigma };
}
