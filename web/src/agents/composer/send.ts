// When the composer can send, and the record one send hands to its owner.
import type { SkillEntry } from "../../daemon/types";
import { slotChoices, type AgentChoice, type LayerRef, type Mode, type SendRecord, type Strategy } from "./model";
import type { Style } from "./styles";

// Text or an invoked skill, an agent to run it, and no attachment still being prepared.
export const canSend = (prompt: string, skills: number, preparing: number, agent = true): boolean =>
  (prompt.trim() !== "" || skills > 0) && preparing === 0 && agent;

export interface Composed {
  prompt: string;
  agents: number;
  strategy: Strategy;
  mode: Mode;
  variants: number;
  agent: AgentChoice;
  slots: (AgentChoice | null)[];
  attachments: File[];
  mention: LayerRef | null;
  selected: LayerRef[];
  style: Style | null;
  skills: SkillEntry[];
}

// The prompt goes trimmed; per-slot models, the style and the skills only when there are any.
export function sendRecordOf(c: Composed): SendRecord {
  const record: SendRecord = {
    prompt: c.prompt.trim(),
    agents: c.agents,
    strategy: c.strategy,
    mode: c.mode,
    variants: c.variants,
    backend: c.agent.backend,
    model: c.agent.model,
    attachments: c.attachments,
    layer: c.mention,
    selected: c.selected,
  };
  const perSlot = slotChoices(c.agents, c.slots);
  if (perSlot) record.agentModels = perSlot;
  if (c.style) record.style = c.style.name;
  if (c.skills.length > 0) record.skills = c.skills.map((s) => s.id);
  return record;
}
