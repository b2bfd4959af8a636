import { describe, expect, it } from "vitest";
import { defaultOptions, readOptions, writeOptions } from "./options";
import { safeStorage } from "../stores/storage";

function memory(initial?: string) {
  const data = new Map<string, string>();
  if (initial !== undefined) data.set("vantle:present", initial);
  return { data, store: safeStorage(() => ({ getItem: (k: string) => data.get(k) ?? null, setItem: (k: string, v: string) => void data.set(k, v), removeItem: (k: string) => void data.delete(k) }) as unknown as Storage) };
}

describe("player options", () => {
  it("are kept under vantle:present and read back", () => {
    const { data, store } = memory();
    writeOptions({ background: "light", hints: true }, store);
    expect(JSON.parse(data.get("vantle:present")!)).toEqual({ background: "light", hints: true });
    expect(readOptions(store)).toEqual({ background: "light", hints: true });
  });

  it.each([
    ["nothing stored", undefined],
    ["broken JSON", "{background"],
    ["a list", "[1]"],
    ["wrong values", '{"background":"pink","hints":"yes"}'],
  ])("%s gives the defaults", (_, stored) => {
    expect(readOptions(memory(stored).store)).toEqual(defaultOptions);
  });

  it("a storage that throws gives the defaults and takes writes without failing", () => {
    const broken = safeStorage(() => {
      throw new Error("denied");
    });
    expect(readOptions(broken)).toEqual({ background: "dark", hints: false });
    expect(() => writeOptions({ background: "light", hints: true }, broken)).not.toThrow();
  });
});
