// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { ApiError } from "../daemon/request";
import { openFailureText } from "./projectActions";

describe("why a document did not open", () => {
  it.each([
    [
      "a damaged file",
      "parse /home/u/My: plan.vnt: invalid character 'o' in literal null (expecting 'u')",
      "“My: plan.vnt” is not a Vantle document, or it is damaged: its contents could not be read as one (invalid character 'o' in literal null (expecting 'u')).",
    ],
    ["an unreadable file", "read /home/u/My: plan.vnt: permission denied", "“My: plan.vnt” could not be read: permission denied"],
    [
      "a folder that is not there",
      "create document /home/u/My: plan.vnt: open /home/u/My: plan.vnt: no such file or directory",
      "“My: plan.vnt” does not exist, and no new document could be made there: open /home/u/My: plan.vnt: no such file or directory",
    ],
    // Anything else is the daemon's own sentence.
    ["another failure", "the document is open in another Vantle", "the document is open in another Vantle"],
  ])("%s", (_name, message, want) => {
    expect(openFailureText("/home/u/My: plan.vnt", new ApiError(400, message))).toBe(want);
  });
});
