import { describe, expect, it } from "vitest";
import { readWarnings, warningTitle } from "./warnings";

const headers = (warnings: string | null, count: string | null) =>
  new Headers([...(warnings !== null ? [["X-Vantle-Warnings", warnings]] : []), ...(count !== null ? [["X-Vantle-Warning-Count", count]] : [])] as [string, string][]);

describe("readWarnings", () => {
  it.each([
    ["no headers", null, null, [], 0],
    ["one text, + as a space", "%5B%22image+x.png+is+missing%22%5D", "1", ["image x.png is missing"], 1],
    ["a percent-encoded plus stays a plus", "%5B%22a%2Bb%22%5D", null, ["a+b"], 1],
    ["UTF-8 text", "%5B%22%E2%80%A6and+2+more+warnings%22%5D", "3", ["…and 2 more warnings"], 3],
    ["unreadable, the count still counts", "%5Bnot-json", "3", [], 3],
    ["broken percent-encoding", "%E2%5B", "2", [], 2],
    ["not a list", "%22text%22", null, [], 0],
    ["only texts are kept", "%5B%22a%22%2C1%2Cnull%5D", null, ["a"], 1],
    ["a count below the list is ignored", "%5B%22a%22%2C%22b%22%5D", "1", ["a", "b"], 2],
    ["a count that is no whole number is ignored", "%5B%22a%22%5D", "2.5", ["a"], 1],
    ["a negative count is ignored", "%5B%22a%22%5D", "-4", ["a"], 1],
    ["a count alone", null, "2", [], 2],
  ])("%s", (_, warnings, count, list, n) => {
    expect(readWarnings(headers(warnings, count))).toEqual({ list, count: n });
  });

  it.each([[1, "Exported with 1 warning"], [2, "Exported with 2 warnings"]])("titles %i", (n, want) => {
    expect(warningTitle(n)).toBe(want);
  });
});
