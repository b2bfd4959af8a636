import { describe, expect, it } from "vitest";
import type { SkillEntry } from "../../daemon/types";
import { menuLeft } from "./caret";
import { agentsLabel, backendModelText, iterationsText, skillsNote, slashRow, slashRowKey } from "./labels";
import { addSkillLabel, commandText, type SlashItem } from "./slash";

const brand: SkillEntry = { id: "s1", name: "brand", description: "Voice", source: "user" };

describe("composer labels", () => {
  it.each([
    [1, false, "Off"],
    [3, false, "3"],
    [1, true, "No variants"],
    [3, true, "3 variants"],
  ])("%i variants, home %s: %s", (variants, home, text) => {
    expect(iterationsText(variants, home)).toBe(text);
  });

  it("names agents and the backend with its model", () => {
    expect([agentsLabel(1), agentsLabel(4)]).toEqual(["1 agent", "4 agents"]);
    expect(backendModelText("Claude Code", "Opus")).toBe("Claude Code · Opus");
    expect(backendModelText("Codex", "")).toBe("Codex");
  });

  it.each([
    ["a skill is listed", [{ kind: "skill", skill: brand }, { kind: "add" }], false, 1, null],
    ["still loading", [{ kind: "add" }], true, 0, "Loading skills…"],
    ["none installed", [{ kind: "add" }], false, 0, "No skills installed yet"],
    ["none matching", [{ kind: "command", name: "clear" }, { kind: "add" }], false, 2, "No matching skills"],
  ] as [string, SlashItem[], boolean, number, string | null][])("skills note when %s", (_, items, loading, installed, note) => {
    expect(skillsNote(items, loading, installed)).toBe(note);
  });

  it("titles and keys each kind of menu row", () => {
    const items: SlashItem[] = [{ kind: "command", name: "compact" }, { kind: "skill", skill: brand }, { kind: "add" }];
    expect(items.map(slashRow)).toEqual([["/compact", commandText.compact], ["/brand", "Voice"], [addSkillLabel, ""]]);
    expect(items.map(slashRowKey)).toEqual(["compact", "s1", "add"]);
  });

  it.each([
    ["at the slash", 120, 600, 120],
    ["held inside the right edge", 500, 600, 260],
    ["at the left edge in a narrow box", 80, 300, 0],
    ["never left of the box", -5, 600, 0],
  ])("slash menu %s", (_, x, width, left) => {
    expect(menuLeft(x, width)).toBe(left);
  });
});
