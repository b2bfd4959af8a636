import { describe, expect, it } from "vitest";
import { formatDuration, formatTokens, freshInput, shownTokens } from "./format";

describe("footer numbers", () => {
  it.each([
    [0, "0s"],
    [59_999, "59s"],
    [61_000, "1m 1s"],
    [3_725_000, "62m 5s"],
  ])("duration %d ms reads %s", (ms, text) => expect(formatDuration(ms)).toBe(text));

  it.each([
    [999, "999"],
    [1000, "1.0k"],
    [1500, "1.5k"],
    [9_940, "9.9k"],
    [12_000, "12k"],
    [12_600, "13k"],
  ])("%d tokens read %s", (n, text) => expect(formatTokens(n)).toBe(text));

  it("counts only fresh input and never below zero", () => {
    const u = { inputTokens: 5000, cachedInputTokens: 3000, cacheWriteTokens: 1000, outputTokens: 250, turns: 2 };
    expect(freshInput(u)).toBe(1000);
    expect(shownTokens(u)).toBe(1250);
    expect(freshInput({ ...u, inputTokens: 100 })).toBe(0);
  });
});
