// Turning the composer's send record into the agent sessions route's request.
import type { SendRecord } from "./composer/model";
import { fileToBase64 } from "../editor/imports";

export interface SendContext {
  activeSession: string | null;
  visible: string[];
  page: string | null;
  claudeAutoApprove: boolean;
}

export interface Attachment {
  name: string;
  mimeType: string;
  data: string;
}

export const isMulti = (r: SendRecord): boolean => r.agents > 1 || r.variants > 1;

// Several variants, or several agents side by side, make a new conversation; anything else
// continues the active one.
export const needsFreshSession = (r: SendRecord): boolean =>
  r.variants > 1 || (r.agents > 1 && r.strategy === "Side by Side");

export async function toAttachments(files: File[]): Promise<Attachment[]> {
  return Promise.all(
    files.map(async (f) => ({ name: f.name, mimeType: f.type || "application/octet-stream", data: await fileToBase64(f) })),
  );
}

export async function buildRequest(r: SendRecord, ctx: SendContext): Promise<Record<string, unknown>> {
  const req: Record<string, unknown> = {};
  if (isMulti(r)) {
    req.agents = r.agentModels && r.agentModels.some((m) => m !== null)
      ? r.agentModels.map((m, i) => (i === 0 ? { backend: r.backend, model: r.model } : (m ?? {})))
      : r.agents;
    req.strategy = r.strategy;
    req.variants = r.variants;
    req.mode = r.mode;
  }
  if (!needsFreshSession(r) && ctx.activeSession) req.sessionId = ctx.activeSession;
  req.backend = r.backend;
  if (r.model) req.model = r.model;
  req.prompt = r.prompt;
  if (r.layer) req.selection = { id: r.layer.id, name: r.layer.name, type: r.layer.type };
  if (r.selected.length > 0) {
    const s = r.selected[0];
    req.selected = { id: s.id, name: s.name, type: s.type };
  }
  if (r.attachments.length > 0) req.attachments = await toAttachments(r.attachments);
  if (ctx.visible.length > 0) req.visible = ctx.visible;
  if (ctx.page) req.page = ctx.page;
  if (r.backend === "claude" && ctx.claudeAutoApprove) req.autoApprove = true;
  if (r.style) req.style = r.style;
  if (r.skills && r.skills.length > 0) req.skills = r.skills;
  return req;
}

// The composer's "compact" command: Claude summarises the conversation to free its context.
export const compactRequest = (sessionId: string, autoApprove: boolean): Record<string, unknown> => ({
  sessionId,
  backend: "claude",
  prompt: "/compact",
  command: "compact",
  autoApprove,
});
