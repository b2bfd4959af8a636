// The editor of one document: opens (and re-opens) it, chooses the page, follows its event stream
// and arranges the title bar, the sidebar, the canvas and the footer around the canvas.
import { useEffect, useMemo, useRef, useState } from "react";
import { Link, useSearchParams } from "react-router";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { toast } from "sonner";
import { getDocument, getState, listDocuments, openDocument, renameDocument, setView } from "../daemon/api";
import { keys } from "../daemon/cache";
import { isApiError } from "../daemon/request";
import { followDocumentEvents } from "../events/documentEvents";
import { actions, useAction, type ActionName } from "../actions/registry";
import { useWorkspace } from "../stores/workspace";
import { selectionOf, useCanvasView, type Tool, type Viewport } from "../stores/canvasView";
import { useCommentsUi } from "../stores/commentsUi";
import { useEditorMode } from "../stores/editorMode";
import { usePresence } from "../stores/presence";
import { storage, storageKeys } from "../stores/storage";
import { DesignCanvas, typingIn } from "../canvas/DesignCanvas";
import { indexTree } from "../canvas/tree";
import { zoomAbout, type Point } from "../canvas/viewport";
import { choosePage, hasPages, pagesOf } from "./pages";
import { useEditor } from "./editor";
import { AgentPanel } from "../agents/AgentPanel";
import { QuickActions } from "../agents/QuickActions";
import { useIdentifyAgent } from "../agents/useAgents";
import { pageOfNode } from "../agents/canvasLinks";
import { clearFollowUps } from "../agents/followUpQueue";
import { useAgentEvents } from "../stores/agentEvents";
import { TitleBar } from "./TitleBar";
import { LeftSidebar } from "../sidebar/LeftSidebar";
import { SidebarEnvContext } from "../sidebar/context";
import { useSidebar, type SidebarTab } from "../sidebar/store";
import { ProjectFooter, usePointerPosition } from "./Footer";
import { ProjectHeader } from "./Header";
import { Toolbar, chooseTool } from "./Toolbar";
import { CommentPins } from "../comments/CommentPins";
import { CommentsPanel } from "../comments/CommentsPanel";
import { Inspector } from "../inspector/Inspector";
import { CanvasMenu } from "./CanvasMenu";
import { useImports } from "./useImports";
import { attachLayerClipboard } from "../canvas/clipboard";
import { canvasGeometry, viewCentre } from "../canvas/geometry";
import { createLayerClipboard, type ClipboardEnv } from "../editing/clipboard";
import { copyHtml, exportHtml, exportProject } from "./files";
import { Rulers } from "../canvas/Rulers";
import type { DocNode } from "../document/expand";
import { useEditorMenus } from "../desktop/hooks";
import { useDaemonState } from "../desktop/daemonState";
import { Present, pageDevice } from "../present/Present";
import "./project.css";
import { Icon } from "../icons/Icon";

const setPointerPosition = (at: Point | null) => usePointerPosition.getState().set(at);

const toolKeys: Record<string, Tool> = {
  v: "select", h: "hand", f: "frame", a: "frame", r: "rectangle", o: "ellipse", l: "line", p: "pen", t: "text",
};

const is404 = (e: unknown) => isApiError(e) && e.status === 404;

function zoomCentre(factor: number): void {
  const st = useCanvasView.getState();
  const size = st.viewSize ?? { width: 0, height: 0 };
  st.setViewport(zoomAbout(st.viewport, { x: size.width / 2, y: size.height / 2 }, factor));
}

export function ProjectView({ docId }: { docId: string }) {
  useEditorMenus();
  const qc = useQueryClient();
  const [params, setParams] = useSearchParams();
  const openTab = useWorkspace((s) => s.openTab);
  const tabs = useWorkspace((s) => s.tabs);
  const leftOpen = useSidebar((s) => s.open);
  const setLeftOpen = (v: boolean | ((open: boolean) => boolean)) => {
    const st = useSidebar.getState();
    st.setOpen(typeof v === "function" ? v(st.open) : v);
  };
  const [rightOpen, setRightOpen] = useState(true);
  const commenting = useCommentsUi((s) => s.commenting);
  const prototypeMode = useEditorMode((s) => s.mode === "Prototype");
  // Bumped by "New conversation" so that the agent panel starts afresh.
  const [conversation, setConversation] = useState(0);

  const content = useQuery({ queryKey: keys.content(docId), queryFn: ({ signal }) => getDocument(docId, signal) });
  const root = content.data?.root;
  const pages = useMemo(() => (root ? pagesOf(root) : []), [root]);
  const paged = root ? hasPages(root) : false;
  const wanted = params.get("page") ?? storage.getItem(storageKeys.page(docId));
  const page = pages.length > 0 ? choosePage(pages, wanted) : null;
  const statePage = paged ? page?.id : undefined;
  const state = useQuery({
    queryKey: keys.state(docId, statePage),
    queryFn: ({ signal }) => getState(docId, statePage, signal),
    enabled: content.isSuccess,
    placeholderData: (prev) => prev,
  });
  const editor = useEditor(docId, statePage);
  const daemonEnded = useDaemonState((s) => s.ended);
  const identify = useIdentifyAgent(docId);

  useEffect(() => {
    useCanvasView.getState().reset();
    useCommentsUi.getState().reset();
    useSidebar.getState().reset();
    setPointerPosition(null);
    return followDocumentEvents(docId, { queryClient: qc });
  }, [docId, qc]);

  const info = content.data?.info;
  useEffect(() => {
    if (info) openTab({ id: info.id, name: info.name, path: info.path });
  }, [info, openTab]);

  // A project that never loaded is read again on every try of its event stream, and a read with
  // nothing held clears its error while it runs: the failure stays shown until a read succeeds,
  // rather than blinking out with each try.
  const settledFailure = content.error ?? state.error;
  const heldFailure = useRef<Error | null>(null);
  if (settledFailure) heldFailure.current = settledFailure;
  else if (!content.isFetching && !state.isFetching) heldFailure.current = null;
  const failure = settledFailure ?? heldFailure.current;

  // Re-opening a document the daemon no longer has open, from its tab's path or the recent files.
  const missing = is404(failure);
  const tabPath = tabs.find((t) => t.id === docId)?.path;
  const list = useQuery({ queryKey: keys.documentList, queryFn: ({ signal }) => listDocuments(signal), enabled: missing && !tabPath });
  const knownPath = tabPath || list.data?.files?.find((f) => f.id === docId)?.path || "";
  const reopenTried = useRef(false);
  const [reopenError, setReopenError] = useState<string | null>(null);
  const [reopened, setReopened] = useState(false);
  useEffect(() => {
    if (!missing || !knownPath || reopenTried.current) return;
    reopenTried.current = true;
    openDocument(knownPath)
      .then(() => {
        void qc.invalidateQueries({ queryKey: keys.document(docId) });
        void qc.invalidateQueries({ queryKey: keys.sessions(docId) });
        setReopened(true);
      })
      .catch((err: Error) => setReopenError(err.message));
  }, [missing, knownPath, qc, docId]);
  useEffect(() => {
    if (content.isSuccess && state.isSuccess && !content.isError && !state.isError) {
      reopenTried.current = false;
      setReopened(false);
    }
  }, [content.isSuccess, state.isSuccess, content.isError, state.isError]);
  // Still missing once the reads after a re-open have settled: the second failure is shown.
  const missingAgain = missing && reopened && !content.isFetching && !state.isFetching;

  const openPage = (id: string) => {
    const next = new URLSearchParams(params);
    next.set("page", id);
    setParams(next, { replace: true });
  };

  // Present plays while the route carries the frame to start at (empty: the player chooses).
  const presenting = params.get("present");
  const setPresent = (frame: string | null) => {
    const next = new URLSearchParams(params);
    if (frame === null) next.delete("present");
    else next.set("present", frame);
    setParams(next, { replace: true });
  };

  // Entering a page: remember it, report it, swap the remembered viewports and drop foreign selection.
  const pageId = page?.id;
  const pageTree = page?.children ?? null;
  const prevPage = useRef<string | null>(null);
  const viewports = useRef(new Map<string, Viewport>());
  useEffect(() => {
    if (!pageId || !page) return;
    storage.setItem(storageKeys.page(docId), pageId);
    if (paged) setView(docId, pageId).catch(() => undefined);
    const st = useCanvasView.getState();
    const prev = prevPage.current;
    const ids = [...indexTree(page.children).node.keys()];
    if (prev !== null && prev !== pageId) {
      viewports.current.set(prev, st.viewport);
      const saved = viewports.current.get(pageId);
      if (saved) {
        st.setViewport(saved);
        st.markFitted(true);
      } else {
        st.markFitted(false);
      }
      const here = new Set(ids);
      if (st.selectedId && !here.has(st.selectedId.split("/")[0])) st.select(null);
      st.hover(null);
    }
    prevPage.current = pageId;
    usePresence.getState().forget(docId, ids);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [pageId, docId, paged]);

  // An undo or redo that touched exactly one other page opens it.
  const followed = usePresence((s) => s.followed);
  useEffect(() => {
    if (!followed || followed.docId !== docId || followed.pages.length !== 1) return;
    const target = followed.pages[0];
    if (target !== pageId && pages.some((p) => p.id === target)) openPage(target);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [followed]);

  // An agent showing another page: switch on a fresh empty view, else offer it.
  const touchedByUser = useRef(false);
  useEffect(() => {
    const mark = () => (touchedByUser.current = true);
    window.addEventListener("pointerdown", mark, true);
    window.addEventListener("keydown", mark, true);
    return () => {
      window.removeEventListener("pointerdown", mark, true);
      window.removeEventListener("keydown", mark, true);
    };
  }, []);
  const shown = usePresence((s) => s.shown);
  const nodes = useMemo(() => state.data?.children ?? [], [state.data]);
  useEffect(() => {
    if (!shown || shown.docId !== docId) return;
    const target = pages.find((p) => p.id === shown.pages[0]);
    if (!target || target.id === pageId) return;
    if (!touchedByUser.current && nodes.length === 0) return openPage(target.id);
    const who = shown.actor ? identify(shown.actor).label : "An agent";
    toast(`${who} is working on ${target.name}`, { action: { label: "Open", onClick: () => openPage(target.id) } });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [shown]);

  useAction("save", () => editor.save());
  useAction("undo", () => editor.undo());
  useAction("redo", () => editor.redo());
  useAction("zoom_in", () => zoomCentre(1.25));
  useAction("zoom_out", () => zoomCentre(0.8));
  useAction("zoom_reset", () => {
    const st = useCanvasView.getState();
    st.setViewport({ ...st.viewport, zoom: 1 });
  });
  useAction("zoom_fit", () => useCanvasView.getState().markFitted(false));
  useAction("toggle_left", () => setLeftOpen((v) => !v));
  useAction("toggle_right", () => setRightOpen((v) => !v));
  useAction("export", () => void exportProject(docId));
  // From the top-level frame holding the selection, else where the player starts by itself.
  useAction("present", () => {
    const first = selectionOf(useCanvasView.getState())[0]?.split("/")[0];
    const parents = indexTree(pageTree ?? []).parent;
    let top = first && parents.has(first) ? first : null;
    while (top && parents.get(top)) top = parents.get(top)!;
    setPresent(top ?? "");
  });

  // Keys of the editor, outside text fields.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (typingIn(e.target)) return;
      const mod = e.metaKey || e.ctrlKey;
      const key = e.key.toLowerCase();
      let action: ActionName | null = null;
      if (mod && e.altKey && !e.shiftKey && e.code === "KeyC") {
        e.preventDefault();
        const st = useCanvasView.getState();
        void copyHtml(docId, selectionOf(st), "html-tailwind");
        return;
      }
      if (mod && !e.altKey) {
        if (key === "z") action = e.shiftKey ? "redo" : "undo";
        // Mod+Y is the other common redo key.
        else if (key === "y" && !e.shiftKey) action = "redo";
        else if (key === "s") action = "save";
        else if (key === "=" || key === "+") action = "zoom_in";
        else if (key === "-") action = "zoom_out";
        else if (key === "0") action = "zoom_reset";
      } else if (!mod && !e.altKey && !e.shiftKey && key in toolKeys) {
        chooseTool(toolKeys[key]);
        return;
      }
      if (action) {
        e.preventDefault();
        actions.run(action);
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [docId]);

  const imports = useImports(docId, statePage, editor);

  // Copied layers and pasted text go through the layer clipboard, which reads the page, the
  // selection and the view at the event.
  const clipRef = useRef<ClipboardEnv | null>(null);
  clipRef.current = {
    docId, page: pageTree ? (pageTree as DocNode[]) : null,
    boxOf: (id) => canvasGeometry.current?.boxOf(id),
    selection: () => selectionOf(useCanvasView.getState()),
    select: (ids) => useCanvasView.getState().selectMany(ids),
    viewCentre: () => (canvasGeometry.current?.element ? viewCentre() : null),
    edit: editor.editDocument, pauseText: editor.pause?.text ?? null, toast: (t) => void toast(t),
  };
  useEffect(() => {
    attachLayerClipboard(createLayerClipboard(() => clipRef.current));
    return () => attachLayerClipboard(null);
  }, []);
  const figmaInput = useRef<HTMLInputElement>(null);

  const rename = async (name: string) => {
    const old = info?.path ?? "";
    try {
      const { info: next } = await renameDocument(docId, name);
      useWorkspace.getState().moveProject(old, { id: next.id, name: next.name, path: next.path });
      void qc.invalidateQueries({ queryKey: keys.documentList });
      void qc.invalidateQueries({ queryKey: keys.content(docId) });
    } catch (err) {
      toast.error("Could not rename the project", { description: (err as Error).message });
    }
  };
  const showTab = (tab: SidebarTab) => useSidebar.getState().showTab(tab);
  // Selects a node and opens the page that holds it.
  const revealNode = (id: string) => {
    const holder = pageOfNode(pages, id);
    if (holder && holder.id !== page?.id) openPage(holder.id);
    useCanvasView.getState().select(id);
  };

  // A read that fails while the project is already shown (the daemon ended, a refresh failed) keeps
  // the editor and what it holds on screen; the failure screen is for a project that never loaded.
  const loaded = content.data !== undefined && state.data !== undefined;
  if (failure && ((!missing && !loaded) || (missing && !knownPath && (tabPath !== undefined || !list.isPending)) || reopenError || missingAgain)) {
    const notFound = missing && !reopenError && !knownPath;
    return (
      <div className="screen-message" data-testid="project-view">
        <h1>{notFound ? "Project not found" : "Could not load this project"}</h1>
        <p className="muted">
          {notFound ? "It is not open in Vantle and was not found among recent files." : (reopenError ?? failure.message)}
        </p>
        <Link className="btn" to="/">Return to workspace</Link>
      </div>
    );
  }

  const pause = editor.pause;
  return (
    <div className="project" data-testid="project-view">
      <TitleBar
        currentId={docId}
        leftOpen={leftOpen}
        onToggleLeft={() => setLeftOpen((v) => !v)}
        rightOpen={rightOpen}
        onToggleRight={() => setRightOpen((v) => !v)}
        onSearchLayers={() => useSidebar.getState().searchLayers()}
      />
      <ProjectHeader
        name={info?.name}
        path={info?.path ?? ""}
        dirty={info?.dirty ?? false}
        saving={editor.saving}
        // A read of the document after the failed save tells again how it stands.
        saveFailed={daemonEnded || (editor.saveFailedAt !== null && content.dataUpdatedAt <= editor.saveFailedAt)}
        onRename={(name) => void rename(name)}
        menu={{
          pauseNote: pause?.note ?? null,
          onSave: () => actions.run("save"),
          onImportFigma: () => figmaInput.current?.click(),
          onExport: () => actions.run("export"),
          onUndo: () => actions.run("undo"),
          onRedo: () => actions.run("redo"),
          onPresent: () => actions.run("present"),
        }}
        onPresent={() => actions.run("present")}
      />
      <input ref={figmaInput} type="file" accept=".fig" hidden data-testid="figma-file-input"
        onChange={(e) => {
          const file = e.target.files?.[0];
          e.target.value = "";
          if (file) void imports.importFigma(file);
        }} />
      <div className="project-body">
        {leftOpen ? (
          <SidebarEnvContext.Provider value={{
            docId, root, pages, page, editDocument: editor.editDocument, pauseText: pause?.text ?? null, pauseNote: pause?.note ?? null,
            openPage, reveal: revealNode,
          }}>
            <LeftSidebar nodes={nodes} identify={identify} agents={
              <div key={conversation} className="agents-tab" data-testid="agents-tab">
                <AgentPanel docId={docId} docName={info?.name ?? ""} pages={pages} currentPage={page?.id ?? null} nodes={nodes}
                  onReveal={revealNode} />
              </div>
            } />
          </SidebarEnvContext.Provider>
        ) : (
          <aside className="left-sidebar collapsed" aria-label="Left sidebar">
            <button className="btn ghost" aria-label="Agents" title="Agents" onClick={() => showTab("Agents")}><Icon name="sparkles" /></button>
            <button className="btn ghost" aria-label="Layers" title="Layers" onClick={() => showTab("Layers")}><Icon name="layers" /></button>
            <button className="btn ghost" aria-label="Slides" title="Slides" onClick={() => showTab("Slides")}><Icon name="presentation" /></button>
            <button className="btn ghost" aria-label="Components" title="Components" onClick={() => showTab("Components")}><Icon name="component" /></button>
            <button className="btn ghost" aria-label="Variables" title="Variables" onClick={() => showTab("Variables")}><Icon name="variable" /></button>
            <button className="btn ghost" aria-label="New conversation" title="New conversation"
              onClick={() => {
                useAgentEvents.getState().setActive(docId, null);
                clearFollowUps(docId);
                setConversation((n) => n + 1);
                showTab("Agents");
              }}><Icon name="plus" size={14} /></button>
            <button className="btn ghost" aria-label="Expand sidebar" title="Expand sidebar" onClick={() => setLeftOpen(true)}>»</button>
          </aside>
        )}
        {/* The canvas and its keys rest while Present plays. */}
        {presenting === null ? (
        <main className={imports.dragging ? "canvas-area dropping" : "canvas-area"} {...imports.dropHandlers}>
          <Rulers />
          <CanvasMenu
            docId={docId}
            pages={pages}
            currentPage={page?.id ?? null}
            paused={pause !== null}
            editDocument={editor.editDocument}
            onOpenPage={openPage}
            onShowLayers={() => showTab("Layers")}
            onAskAgent={() => {
              showTab("Agents");
              setTimeout(() => document.querySelector<HTMLTextAreaElement>('textarea[aria-label="Design prompt"]')?.focus(), 0);
            }}
          >
            <div className="canvas-inset">
              <DesignCanvas
                docId={docId}
                nodes={nodes}
                pendings={state.data?.pendings ?? []}
                loaded={state.isSuccess}
                tree={pageTree}
                background={page?.background}
                onPointer={setPointerPosition}
                editDocument={editor.editDocument}
                pauseText={pause?.text ?? null}
                documentRoot={root ? [root as DocNode] : undefined}
                prototyping={rightOpen && !commenting && prototypeMode}
                layers={(layer) => (
                  <CommentPins docId={docId} pages={pages} currentPage={page?.id ?? null} layer={layer} />
                )}
              />
              <QuickActions nodes={nodes} canExport
                onAsk={(prompt) => {
                  useAgentEvents.getState().ask(docId, prompt);
                  showTab("Agents");
                }}
                onExportHtml={(id) => void exportHtml(docId, [id], info?.name ?? "project")} />
            </div>
          </CanvasMenu>
          {imports.dragging ? <div className="drop-highlight" data-testid="drop-highlight" /> : null}
          {pause ? (
            <div className="pause-banner" role="status">
              <span className="pause-dot" style={{ background: identify(pause.sessions[0] ?? "").color }} />
              <span>{pause.designing} · editing is paused</span>
              <StopButton onStop={editor.stopAgents} />
            </div>
          ) : null}
          <Toolbar onOpenAgents={() => showTab("Agents")} />
        </main>
        ) : null}
        {rightOpen ? (
          <aside className="right-sidebar" aria-label="Right sidebar">
            {commenting ? (
              <CommentsPanel docId={docId} pages={pages} currentPage={page?.id ?? null} onOpenPage={openPage} />
            ) : (
              <Inspector page={page} root={root} pauseNote={pause?.note ?? null} editDocument={editor.editDocument}
                docId={docId} projectName={info?.name ?? "project"} />
            )}
          </aside>
        ) : null}
      </div>
      <ProjectFooter path={info?.path ?? ""} />
      {presenting !== null ? (
        <Present docId={docId} title={info?.name ?? ""} topLevel={pageTree ?? []} root={root} start={presenting || null}
          device={pageDevice(page?.node ?? root)} pauseNote={pause?.note ?? null}
          onDevice={pause || !page ? undefined : (device) =>
            void editor.editDocument([{ op: "update", id: page.id, props: { prototype: device === "none" ? { device } : null } }])}
          onClose={() => setPresent(null)} />
      ) : null}
    </div>
  );
}

function StopButton({ onStop }: { onStop: () => Promise<void> }) {
  const [busy, setBusy] = useState(false);
  return (
    <button className="btn" disabled={busy} onClick={() => { setBusy(true); void onStop().finally(() => setBusy(false)); }}>
      {busy ? "Stopping…" : "Stop"}
    </button>
  );
}
