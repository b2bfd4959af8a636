import { describe, expect, it } from "vitest";
import type { SkillEntry } from "../../daemon/types";
import { canPick, slashItems, slashQuery, withoutQuery } from "./slash";

const skill = (name: string, description = ""): SkillEntry => ({ id: `id-${name}`, name, description, source: "user" });
const skills = [skill("prereview", "Before shipping"), skill("brand", "Voice for every review"), skill("Review-list", "Checklist"), skill("grid")];
const names = (items: ReturnType<typeof slashItems>) => items.map((i) => (i.kind === "skill" ? i.skill.name : i.kind === "command" ? `cmd:${i.name}` : "add"));

describe("slash menu", () => {
  it.each([
    ["/", 1, ""],
    ["Fix it /rev", 11, "rev"],
    ["a\n/co", 5, "co"],
    ["path/rev", 8, null],
    ["/rev now", 8, null],
    ["//x", 3, null],
    ["/rev now", 4, "rev"],
  ])("%j with the caret at %i", (text, caret, query) => {
    expect(slashQuery(text, caret)?.query ?? null).toBe(query);
  });

  it("lists commands, then skills starting with the query, containing it, then described by it from three characters", () => {
    expect(names(slashItems("rev", [], skills, []))).toEqual(["Review-list", "prereview", "brand", "add"]);
    expect(names(slashItems("re", [], skills, []))).toEqual(["Review-list", "prereview", "add"]);
    expect(names(slashItems("c", ["clear", "compact"], skills, []))).toEqual(["cmd:clear", "cmd:compact", "add"]);
    expect(names(slashItems("", ["clear"], skills, ["id-brand"]))).toEqual(["cmd:clear", "prereview", "Review-list", "grid", "add"]);
  });

  it("does not pick the add item alone after a typed query", () => {
    expect(canPick("zzz", slashItems("zzz", [], skills, []))).toBe(false);
    expect(canPick("", slashItems("", [], [], []))).toBe(true);
  });

  it("removes the slash, the query and one space after it", () => {
    const text = "Make it /rev  bold";
    expect(withoutQuery(text, slashQuery(text, 12)!)).toEqual({ text: "Make it  bold", caret: 8 });
    expect(withoutQuery("/rev", slashQuery("/rev", 4)!)).toEqual({ text: "", caret: 0 });
  });
});
