// A Home draft turned back into the send record its project's agent panel starts.
import type { Draft } from "../stores/workspace";
import type { Mode, SendRecord, Strategy } from "./composer/model";

export function draftRecord(d: Draft, files: File[]): SendRecord {
  const r: SendRecord = {
    prompt: d.prompt,
    agents: d.agents ?? 1,
    strategy: (d.strategy as Strategy | undefined) ?? "Side by Side",
    mode: (d.mode as Mode | undefined) ?? "Layout",
    variants: d.variants ?? 1,
    backend: d.backend,
    model: d.model,
    attachments: files,
    layer: null,
    selected: [],
  };
  if (d.agentModels) r.agentModels = d.agentModels;
  if (d.style) r.style = d.style;
  if (d.skills && d.skills.length > 0) r.skills = d.skills;
  return r;
}
