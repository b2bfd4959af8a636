import { describe, expect, it } from "vitest";
import { afterClose } from "./TitleBar";

const tabs = ["a", "b", "c"].map((id) => ({ id, name: id, path: "/" + id }));

describe("closing tabs", () => {
  it.each([
    { closing: "b", current: "b", want: "/project/c" },
    { closing: "c", current: "c", want: "/project/b" },
    { closing: "a", current: "c", want: null },
  ])("closing $closing while on $current goes to $want", ({ closing, current, want }) => {
    expect(afterClose(tabs, closing, current)).toBe(want);
  });

  it("goes Home after the last tab", () => {
    expect(afterClose([tabs[0]], "a", "a")).toBe("/");
  });
});
