import { describe, expect, it } from "vitest";
import { modifiersAfter } from "./modifiers";

describe("held modifiers", () => {
  it.each([
    { name: "Alt pressed", e: { type: "keydown", key: "Alt", altKey: true, metaKey: false }, want: { measure: true, free: false } },
    { name: "Meta pressed", e: { type: "keydown", key: "Meta", altKey: false, metaKey: true }, want: { measure: false, free: true } },
    { name: "Alt released while reported down", e: { type: "keyup", key: "Alt", altKey: true, metaKey: true }, want: { measure: false, free: true } },
    { name: "Meta released", e: { type: "keyup", key: "Meta", altKey: true, metaKey: true }, want: { measure: true, free: false } },
    { name: "a press with both", e: { type: "pointerdown", altKey: true, metaKey: true }, want: { measure: true, free: true } },
    { name: "another key up keeps the state", e: { type: "keyup", key: "x", altKey: true, metaKey: false }, want: { measure: true, free: false } },
  ])("$name", ({ e, want }) => {
    expect(modifiersAfter(e)).toEqual(want);
  });
});
