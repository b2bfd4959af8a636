// Workspace state that survives reloads: open tabs, starred projects, drafts handed from Home to
// a new project, and a few preferences.
import { create } from "zustand";
import { createJSONStorage, persist } from "zustand/middleware";
import type { DocInfo } from "../daemon/types";
import { safeStorage, storageKeys, type SafeStorage } from "./storage";

// An open project as the tabs keep it and the workspace stores it: tabs saved by earlier
// sessions hold these three members.
export type Tab = Pick<DocInfo, "id" | "name" | "path">;

export interface Draft {
  prompt: string;
  backend: string;
  model: string;
  style?: string;
  skills?: string[];
  agents?: number;
  agentModels?: ({ backend: string; model: string } | null)[];
  strategy?: string;
  variants?: number;
  mode?: string;
  // Its start failed: the prompt waits in the document's composer instead of being sent again.
  held?: boolean;
}

export interface Composing {
  prompt: string;
  attachments: File[];
}

export type HomeIntent = "new" | "open" | null;
export type ProjectViewMode = "grid" | "list";

export interface WorkspaceState {
  tabs: Tab[];
  starred: string[];
  drafts: Record<string, Draft>;
  draftFiles: Record<string, File[]>;
  composing: Record<string, Composing>;
  homeIntent: HomeIntent;
  claudeAutoApprove: boolean;
  lastAgent: { backend: string; model: string } | null;
  projectView: ProjectViewMode;

  openTab(tab: Tab): void;
  closeTab(id: string): void;
  toggleStar(path: string): void;
  moveProject(oldPath: string, project: Tab): void;
  setDraft(key: string, draft: Draft, files: File[]): void;
  clearDraft(key: string): void;
  setComposing(key: string, value: Composing): void;
  setHomeIntent(intent: HomeIntent): void;
  setClaudeAutoApprove(on: boolean): void;
  setLastAgent(agent: { backend: string; model: string } | null): void;
  setProjectView(view: ProjectViewMode): void;
}

const maxTabs = 20;

export function createWorkspaceStore(store: SafeStorage = safeStorage()) {
  return create<WorkspaceState>()(
    persist(
      (set) => ({
        tabs: [],
        starred: [],
        drafts: {},
        draftFiles: {},
        composing: {},
        homeIntent: null,
        claudeAutoApprove: false,
        lastAgent: null,
        projectView: "grid",

        openTab: (tab) =>
          set((s) => {
            const i = s.tabs.findIndex((t) => t.id === tab.id);
            if (i >= 0) {
              const old = s.tabs[i];
              if (old.name === tab.name && old.path === tab.path) return s;
              const tabs = s.tabs.slice();
              tabs[i] = { ...tab };
              return { tabs };
            }
            return { tabs: [...s.tabs, { ...tab }].slice(-maxTabs) };
          }),
        closeTab: (id) => set((s) => ({ tabs: s.tabs.filter((t) => t.id !== id) })),
        toggleStar: (path) =>
          set((s) => ({
            starred: s.starred.includes(path) ? s.starred.filter((p) => p !== path) : [...s.starred, path],
          })),
        moveProject: (oldPath, project) =>
          set((s) => ({
            tabs: s.tabs.map((t) => (t.id === project.id ? { ...t, name: project.name, path: project.path } : t)),
            starred: s.starred.map((p) => (p === oldPath ? project.path : p)),
          })),
        setDraft: (key, draft, files) =>
          set((s) => ({ drafts: { ...s.drafts, [key]: draft }, draftFiles: { ...s.draftFiles, [key]: files } })),
        clearDraft: (key) =>
          set((s) => {
            const drafts = { ...s.drafts };
            const draftFiles = { ...s.draftFiles };
            delete drafts[key];
            delete draftFiles[key];
            return { drafts, draftFiles };
          }),
        setComposing: (key, value) =>
          set((s) => {
            const composing = { ...s.composing };
            if (value.prompt === "" && value.attachments.length === 0) delete composing[key];
            else composing[key] = value;
            return { composing };
          }),
        setHomeIntent: (homeIntent) => set({ homeIntent }),
        setClaudeAutoApprove: (claudeAutoApprove) => set({ claudeAutoApprove }),
        setLastAgent: (lastAgent) => set({ lastAgent }),
        setProjectView: (projectView) => set({ projectView }),
      }),
      {
        name: storageKeys.workspace,
        version: 0,
        storage: createJSONStorage(() => store),
        partialize: (s) => ({
          tabs: s.tabs,
          starred: s.starred,
          drafts: s.drafts,
          claudeAutoApprove: s.claudeAutoApprove,
          lastAgent: s.lastAgent,
          projectView: s.projectView,
        }),
      },
    ),
  );
}

export const useWorkspace = createWorkspaceStore();
