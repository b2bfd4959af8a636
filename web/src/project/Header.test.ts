// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { renameTo, saveStateText } from "./Header";

describe("header", () => {
  it.each([
    { typed: "New name", want: "New name" },
    { typed: "  Padded  ", want: "Padded" },
    { typed: "Old", want: null },
    { typed: "   ", want: null },
  ])("renaming Old to '$typed' sends $want", ({ typed, want }) => {
    expect(renameTo("Old", typed)).toBe(want);
  });

  it("shows saving before unsaved before saved", () => {
    expect(saveStateText(true, true)).toBe("Saving…");
    expect(saveStateText(false, true)).toBe("Unsaved changes");
    expect(saveStateText(false, false)).toBe("Saved");
  });

  it("never says saved while saving fails", () => {
    expect(saveStateText(false, false, true)).toBe("Not saved");
    expect(saveStateText(false, true, true)).toBe("Not saved");
    expect(saveStateText(true, false, true)).toBe("Saving…");
  });

  it("once the daemon is gone says only that, whatever it said before", () => {
    for (const [saving, dirty, failed] of [[false, false, false], [true, true, false], [false, true, true]] as const) {
      expect(saveStateText(saving, dirty, failed, true)).toBe("Service stopped");
    }
  });
});
