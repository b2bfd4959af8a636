// The editor of one document: opens (and re-opens) it, chooses the page, follows its event stream
// and arranges the title bar, the sidebar, the canvas and the footer around the canvas.
import { useRef, useState } from "react";
import { Link } from "react-router";
import { useQueryClient } from "@tanstack/react-query";
import { useStore } from "zustand";
import { toast } from "sonner";
import { renameDocument } from "../daemon/api";
import { keys } from "../daemon/cache";
import { actions } from "../actions/registry";
import { useWorkspace } from "../stores/workspace";
import { useCommentsUi } from "../stores/commentsUi";
import { useEditorMode } from "../stores/editorMode";
import { DesignCanvas } from "../canvas/DesignCanvas";
import { useCommandKeys } from "../commands/dispatch";
import type { Point } from "../geometry/viewport";
import { EditorProvider } from "../editor/context";
import { AgentPanel } from "../agents/AgentPanel";
import { QuickActions } from "../agents/QuickActions";
import { useIdentifyAgent } from "../agents/useAgents";
import { pageOfNode } from "../agents/canvasLinks";
import { useAgentEvents } from "../stores/agentEvents";
import { TitleBar } from "./TitleBar";
import { LeftSidebar } from "../sidebar/LeftSidebar";
import { ProjectPagesContext } from "../sidebar/context";
import { useSidebar, type SidebarTab } from "../stores/sidebar";
import { ProjectFooter, usePointerPosition } from "./Footer";
import { ProjectHeader } from "./Header";
import { Toolbar } from "./Toolbar";
import { CommentPins } from "../comments/CommentPins";
import { CommentsPanel } from "../comments/CommentsPanel";
import { PropertiesPanel } from "../properties/PropertiesPanel";
import { CanvasMenu } from "./CanvasMenu";
import { CollapsedSidebar } from "./CollapsedSidebar";
import { PauseBanner } from "./PauseBanner";
import { useImports } from "./useImports";
import { useEditorFollow } from "./useEditorFollow";
import { useEnterPage } from "./useEnterPage";
import { useLoadFailure } from "./useLoadFailure";
import { useProjectActions } from "./useProjectActions";
import { useProjectDocument } from "./useProjectDocument";
import { useProjectEditor } from "./useProjectEditor";
import { useProjectParams } from "./useProjectParams";
import { useProjectSession } from "./useProjectSession";
import { exportHtml } from "../export/files";
import { Rulers } from "../canvas/Rulers";
import type { DocNode } from "../document/expand";
import { useEditorMenus } from "../desktop/hooks";
import { useDaemonState } from "../desktop/daemonState";
import { Present, pageDevice } from "../present/Present";
import "./project.css";

const setPointerPosition = (at: Point | null) => usePointerPosition.getState().set(at);

export function ProjectView({ docId }: { docId: string }) {
  useEditorMenus();
  const qc = useQueryClient();
  const { wantedPage, openPage, presenting, setPresent } = useProjectParams(docId);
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

  const { content, state, info, root, pages, paged, page, statePage, nodes, pageTree } = useProjectDocument(docId, wantedPage);
  const editor = useProjectEditor(docId, qc, statePage, pageTree);
  const editing = editor.editing;
  const pause = useStore(editing.store, (s) => s.pause);
  const saving = useStore(editing.store, (s) => s.saving);
  const saveFailedAt = useStore(editing.store, (s) => s.saveFailedAt);
  const daemonEnded = useDaemonState((s) => s.ended);
  const identify = useIdentifyAgent(docId);

  useProjectSession(docId, qc, info);
  const failure = useLoadFailure(docId, content, state);
  useEnterPage(docId, page, paged, editor);
  useEditorFollow({ docId, pages, pageId: page?.id, nodes, identify, openPage });
  useProjectActions({
    docId, editor, pageTree, setPresent,
    toggleLeft: () => setLeftOpen((v) => !v),
    toggleRight: () => setRightOpen((v) => !v),
  });

  // Keys of the editor, outside text fields.
  useCommandKeys("project", editor);

  const imports = useImports(docId, statePage, editor);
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
    editor.selection.select(id);
  };

  if (failure) {
    return (
      <div className="screen-message" data-testid="project-view">
        <h1>{failure.notFound ? "Project not found" : "Could not load this project"}</h1>
        <p className="muted">
          {failure.notFound ? "It is not open in Vantle and was not found among recent files." : failure.message}
        </p>
        <Link className="btn" to="/">Return to workspace</Link>
      </div>
    );
  }

  return (
    <EditorProvider editor={editor}>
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
        saving={saving}
        // A read of the document after the failed save tells again how it stands.
        saveFailed={saveFailedAt !== null && content.dataUpdatedAt <= saveFailedAt}
        serviceStopped={daemonEnded}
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
          <ProjectPagesContext.Provider value={{ root, pages, page, openPage, reveal: revealNode }}>
            <LeftSidebar nodes={nodes} identify={identify} agents={
              <div key={conversation} className="agents-tab" data-testid="agents-tab">
                <AgentPanel docId={docId} docName={info?.name ?? ""} pages={pages} currentPage={page?.id ?? null} nodes={nodes}
                  onReveal={revealNode} />
              </div>
            } />
          </ProjectPagesContext.Provider>
        ) : (
          <CollapsedSidebar docId={docId} showTab={showTab} onNewConversation={() => setConversation((n) => n + 1)}
            onExpand={() => setLeftOpen(true)} />
        )}
        {/* The canvas and its keys rest while Present plays. */}
        {presenting === null ? (
        <main className={imports.dragging ? "canvas-area dropping" : "canvas-area"} {...imports.dropHandlers}>
          <Rulers />
          <CanvasMenu
            docId={docId}
            pages={pages}
            currentPage={page?.id ?? null}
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
                background={page?.background}
                onPointer={setPointerPosition}
                pageId={page?.id ?? null}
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
          <PauseBanner identify={identify} />
          <Toolbar onOpenAgents={() => showTab("Agents")} />
        </main>
        ) : null}
        {rightOpen ? (
          <aside className="right-sidebar" aria-label="Right sidebar">
            {commenting ? (
              <CommentsPanel docId={docId} pages={pages} currentPage={page?.id ?? null} onOpenPage={openPage} />
            ) : (
              <PropertiesPanel page={page} root={root} projectName={info?.name ?? "project"} />
            )}
          </aside>
        ) : null}
      </div>
      <ProjectFooter path={info?.path ?? ""} />
      {presenting !== null ? (
        <Present docId={docId} title={info?.name ?? ""} topLevel={pageTree ?? []} root={root} start={presenting || null}
          device={pageDevice(page?.node ?? root)}
          onDevice={pause || !page ? undefined : (device) =>
            void editing.editDocument([{ op: "update", id: page.id, props: { prototype: device === "none" ? { device } : null } }])}
          onClose={() => setPresent(null)} />
      ) : null}
    </div>
    </EditorProvider>
  );
}
