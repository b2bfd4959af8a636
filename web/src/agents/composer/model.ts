// What one send of the composer carries, and which backend and model it runs on.
import type { Backend } from "../model";

export interface LayerRef {
  id: string;
  name: string;
  type: string;
}

// How a mentioned layer is named to the person: its name, else its type; never its id.
export function mentionLabel(layer: LayerRef): string {
  return layer.name || layer.type || "the selected layer";
}

export type Strategy = "Split Work" | "Side by Side";
export type Mode = "Layout" | "Style";

export interface AgentChoice {
  backend: string;
  model: string;
}

export interface SendRecord {
  prompt: string;
  agents: number;
  strategy: Strategy;
  mode: Mode;
  variants: number;
  backend: string;
  model: string;
  agentModels?: (AgentChoice | null)[];
  attachments: File[];
  layer: LayerRef | null;
  selected: LayerRef[];
  style?: string;
  skills?: string[];
}

export const maxPrompt = 4000;

export const usable = (backends: Backend[]): Backend[] => backends.filter((b) => b.available);

// No backend to run on: none of the listed ones is available.
export const noAgent: AgentChoice = { backend: "", model: "" };
export const hasAgent = (c: AgentChoice): boolean => c.backend !== "";

// The backend and model a send runs on: the user's pick, else the last agent used (unless a
// locked backend is given; its backend's default when that backend no longer offers the model),
// else the first that works. With none that works nothing is picked (`noAgent`): a send could
// only fail, after Home had already made a project for it.
export function resolveAgent(
  backends: Backend[],
  chosen: AgentChoice | null,
  last: AgentChoice | null,
  locked: AgentChoice | null,
): AgentChoice {
  let pick = chosen;
  if (!pick && last && !locked) {
    const b = backends.find((x) => x.id === last.backend);
    const offers = !b || b.models.length === 0 || !last.model || b.models.some((m) => m.id === last.model);
    // A model the backend no longer offers gives way to the backend's default.
    pick = offers ? last : { backend: last.backend, model: "" };
  }
  const ok = usable(backends);
  let backend: string;
  if (locked) backend = locked.backend;
  else if (pick && ok.some((b) => b.id === pick.backend)) backend = pick.backend;
  else if (ok.length > 0) backend = ok[0].id;
  else return noAgent;
  const b = backends.find((x) => x.id === backend);
  const wanted = pick && pick.backend === backend ? pick.model : locked && locked.backend === backend ? locked.model : "";
  const model = wanted || b?.defaultModel || b?.models[0]?.id || "";
  return { backend, model };
}

export interface ModelOption {
  label: string;
  value: string;
  description?: string;
  textOnly?: boolean;
}

export function modelOptions(b: Backend): ModelOption[] {
  const list: ModelOption[] = b.models.map((m) => ({ label: m.name, value: m.id, description: m.description, textOnly: m.textOnly }));
  if (b.defaultModel && !list.some((o) => o.value === b.defaultModel)) list.unshift({ label: b.defaultModel, value: b.defaultModel });
  return list;
}

export function textOnlyNote(definedIn?: string): string {
  return definedIn
    ? `Can't see screenshots. If it takes images, add "input": ["text", "image"] to this model in ${definedIn}.`
    : "Can't see screenshots, so the agent designs without looking at the canvas.";
}

// A queued ask joins the text after a blank line, or becomes the text.
export const withAsk = (prompt: string, ask: string): string => (prompt.trim() === "" ? ask : `${prompt}\n\n${ask}`);

export const maxAgents = 6;
export const maxVariants = 6;

// The per-slot choices as sent: only when an added agent has its own; slot 0 is the main choice.
export function slotChoices(agents: number, slots: (AgentChoice | null)[]): (AgentChoice | null)[] | undefined {
  const list = Array.from({ length: agents }, (_, i) => (i === 0 ? null : (slots[i] ?? null)));
  return list.some((c) => c !== null) ? list : undefined;
}
