// Typed calls for the daemon routes the web client uses. Agent routes live in ./agents.
import { daemonPostBlob, daemonRequest, type BlobAnswer } from "./request";
import { daemonUrl, seg } from "./connection";
import type {
  Asset,
  CodeExport,
  CommentThreads,
  DocInfo,
  DocumentContent,
  DocumentList,
  DocumentState,
  EditOp,
  EditResult,
  FigmaImport,
  Health,
  Rendered,
  SettingsView,
  SkillEntry,
  StyleSummary,
  TestResult,
} from "./types";

const D = (id: string) => `/api/documents/${seg(id)}`;

export const getHealth = (signal?: AbortSignal) => daemonRequest<Health>("/api/health", { signal });

export const listDocuments = (signal?: AbortSignal) =>
  daemonRequest<DocumentList>("/api/documents", { signal });

export const createDocument = (name: string) =>
  daemonRequest<DocInfo>("/api/documents", { method: "POST", body: { name } });

export const openDocument = (path: string) =>
  daemonRequest<DocInfo>("/api/documents", { method: "POST", body: { path } });

// The daemon sends the tree as JSON text; the client keeps both forms.
export async function getDocument(id: string, signal?: AbortSignal): Promise<DocumentContent> {
  const answer = await daemonRequest<{ info: DocInfo; content: string }>(D(id), { signal });
  return { info: answer.info, root: JSON.parse(answer.content) as Record<string, unknown>, raw: answer.content };
}

export const renameDocument = (id: string, name: string) =>
  daemonRequest<{ info: DocInfo }>(D(id), { method: "PATCH", body: { name } });

export const deleteDocument = (id: string, trash: boolean) =>
  daemonRequest<{ removed: boolean; trashed?: boolean }>(D(id) + (trash ? "?trash=1" : ""), {
    method: "DELETE",
  });

export const getState = (id: string, page?: string, signal?: AbortSignal) =>
  daemonRequest<DocumentState>(D(id) + "/state" + (page ? `?page=${seg(page)}` : ""), { signal });

export const setView = (id: string, page: string) =>
  daemonRequest<void>(D(id) + "/view", { method: "POST", body: { page } });

export const edit = (id: string, ops: EditOp[], page?: string) =>
  daemonRequest<EditResult>(D(id) + "/edit", { method: "POST", body: page ? { ops, page } : { ops } });

export const undo = (id: string) => daemonRequest<DocInfo>(D(id) + "/undo", { method: "POST", body: {} });
export const redo = (id: string) => daemonRequest<DocInfo>(D(id) + "/redo", { method: "POST", body: {} });
export const save = (id: string) => daemonRequest<DocInfo>(D(id) + "/save", { method: "POST", body: {} });

export const render = (id: string, nodeId: string, signal?: AbortSignal) =>
  daemonRequest<Rendered>(D(id) + `/render?node=${seg(nodeId)}`, { signal });

export const thumbnailUrl = (id: string, modifiedAt: string) =>
  daemonUrl(D(id) + `/thumbnail?v=${seg(modifiedAt)}`);

export const exportCode = (id: string, nodes: string[], format: string) =>
  daemonRequest<CodeExport>(D(id) + "/export", { method: "POST", body: { nodes, format } });

export const exportFile = (id: string, node: string, format: string, scale: number): Promise<BlobAnswer> =>
  daemonPostBlob(D(id) + "/export", { nodes: [node], format, scale });

export const assetUrl = (id: string, url: string) => daemonUrl(D(id) + `/assets?url=${seg(url)}`);

export const uploadAsset = (id: string, name: string, data: string) =>
  daemonRequest<Asset>(D(id) + "/assets", { method: "POST", body: { name, data } });

export const importFigmaFile = (id: string, data: string, page?: string) =>
  daemonRequest<FigmaImport>(D(id) + "/figma", { method: "POST", body: { kind: "file", data, page } });

export const importFigmaClipboard = (id: string, html: string, page?: string) =>
  daemonRequest<FigmaImport>(D(id) + "/figma", { method: "POST", body: { kind: "clipboard", html, page } });

export const cancelPending = (id: string, pendingId: string) =>
  daemonRequest<unknown>(D(id) + `/pending/${seg(pendingId)}`, { method: "DELETE" });

export const documentEventsPath = (id: string) => D(id) + "/events";

export const listComments = (id: string, signal?: AbortSignal) =>
  daemonRequest<CommentThreads>(D(id) + "/comments", { signal });

export const startComment = (id: string, anchor: unknown, body: string) =>
  daemonRequest<{ id: string }>(D(id) + "/comments", { method: "POST", body: { anchor, body } });

export const replyComment = (id: string, thread: string, body: string) =>
  daemonRequest<unknown>(D(id) + `/comments/${seg(thread)}`, { method: "POST", body: { body } });

export const resolveComment = (id: string, thread: string, resolved: boolean) =>
  daemonRequest<unknown>(D(id) + `/comments/${seg(thread)}/resolve`, { method: "POST", body: { resolved } });

export const deleteComment = (id: string, thread: string, comment: string) =>
  daemonRequest<unknown>(D(id) + `/comments/${seg(thread)}/${seg(comment)}`, { method: "DELETE" });

export const listSkills = (signal?: AbortSignal) =>
  daemonRequest<{ skills: SkillEntry[] | null }>("/api/agent/skills", { signal });

export const addSkill = (payload: unknown) =>
  daemonRequest<SkillEntry>("/api/agent/skills", { method: "POST", body: payload });

export const removeSkill = (name: string) =>
  daemonRequest<unknown>(`/api/agent/skills/${seg(name)}`, { method: "DELETE" });

export const listStyles = (signal?: AbortSignal) =>
  daemonRequest<{ styles: StyleSummary[] | null }>("/api/styles", { signal });

export const getSettings = (signal?: AbortSignal) => daemonRequest<SettingsView>("/api/settings", { signal });

export const updateSettings = (changes: Record<string, unknown>) =>
  daemonRequest<SettingsView>("/api/settings", { method: "PATCH", body: changes });

export const testSettingsKey = (provider: string, key: string) =>
  daemonRequest<TestResult>("/api/settings/test", { method: "POST", body: { provider, key } });
