// The words the composer shows for its settings and its "/" menu, from what it holds.
import { addSkillLabel, commandText, type SlashItem } from "./slash";

// What an error says to the person.
export const messageOf = (err: unknown): string => (err instanceof Error ? err.message : String(err));

export const agentsLabel = (agents: number): string => (agents === 1 ? "1 agent" : `${agents} agents`);

// Home spells the variants out; the agent panel's narrower toolbar shows "Off" or the count.
export function iterationsText(variants: number, home: boolean): string {
  if (home) return variants === 1 ? "No variants" : `${variants} variants`;
  return variants === 1 ? "Off" : String(variants);
}

export const iterationsLabel = (variants: number): string =>
  `Design iterations, ${variants === 1 ? "no variants" : `${variants} variants`}`;

export const backendModelText = (backendName: string, modelName: string): string =>
  `${backendName}${modelName ? ` · ${modelName}` : ""}`;

export const placeholderText = (home: boolean): string =>
  home ? "Describe your next big idea… Type / for skills" : "Design anything… Type / for skills and commands";

// Said above the add item when the menu lists no skill: still loading, none installed, or none matching.
export function skillsNote(items: readonly SlashItem[], loading: boolean, installed: number): string | null {
  if (items.some((i) => i.kind === "skill")) return null;
  return loading ? "Loading skills…" : installed === 0 ? "No skills installed yet" : "No matching skills";
}

// One "/" menu row: its title and description.
export function slashRow(item: SlashItem): [string, string] {
  if (item.kind === "command") return [`/${item.name}`, commandText[item.name]];
  if (item.kind === "skill") return [`/${item.skill.name}`, item.skill.description ?? ""];
  return [addSkillLabel, ""];
}

export const slashRowKey = (item: SlashItem): string =>
  item.kind === "skill" ? item.skill.id : item.kind === "command" ? item.name : "add";
