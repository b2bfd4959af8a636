// @vitest-environment happy-dom
import { describe, expect, it, vi } from "vitest";
import { ActionRegistry } from "./registry";

describe("ActionRegistry", () => {
  it("runs the newest handler and falls back when it unmounts", () => {
    const r = new ActionRegistry();
    const first = vi.fn();
    const second = vi.fn();
    r.register("save", first);
    const off = r.register("save", second);
    expect(r.run("save")).toBe(true);
    expect(second).toHaveBeenCalledTimes(1);
    expect(first).not.toHaveBeenCalled();
    off();
    r.run("save");
    expect(first).toHaveBeenCalledTimes(1);
  });

  it("does nothing without a handler", () => {
    const r = new ActionRegistry();
    expect(r.run("export")).toBe(false);
    expect(r.has("export")).toBe(false);
  });

  it("leaves undo inside a text field to the field", () => {
    const r = new ActionRegistry();
    const undo = vi.fn();
    r.register("undo", undo);
    const exec = vi.fn();
    (document as unknown as { execCommand: unknown }).execCommand = exec;
    const input = document.createElement("input");
    document.body.append(input);
    input.focus();
    r.run("undo");
    expect(exec).toHaveBeenCalledWith("undo");
    expect(undo).not.toHaveBeenCalled();
    input.blur();
    input.remove();
    r.run("undo");
    expect(undo).toHaveBeenCalledTimes(1);
  });
});
