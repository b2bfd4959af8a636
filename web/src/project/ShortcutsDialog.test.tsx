import { afterEach, describe, expect, it } from "vitest";
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { ShortcutsHost, useShortcutsDialog } from "./ShortcutsDialog";
import { commandTable, groups } from "../commands/table";
import { keyLabel } from "../commands/labels";
import { browserNote } from "../commands/shortcuts";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root | null = null;
afterEach(() => {
  act(() => root?.unmount());
  root = null;
  useShortcutsDialog.getState().setOpen(false);
  document.body.innerHTML = "";
});

describe("the shortcuts dialog", () => {
  it("shows in a browser exactly the table's listed entries that a browser has, with their keys", () => {
    const host = document.createElement("div");
    document.body.append(host);
    root = createRoot(host);
    act(() => root!.render(<ShortcutsHost />));
    act(() => useShortcutsDialog.getState().setOpen(true));
    const shown = Array.from(document.querySelectorAll("section.shortcut-group")).map((s) => ({
      title: s.querySelector("h3")!.textContent,
      rows: Array.from(s.querySelectorAll(".shortcut-row")).map((r) => [r.querySelector("dt")!.textContent, r.querySelector("dd")!.textContent]),
    }));
    const want = groups.map((title) => ({
      title,
      rows: commandTable.filter((e) => e.group === title && !e.desktopOnly).map((e) => [e.label, keyLabel(e.keys)]),
    }));
    expect(shown).toEqual(want);
    expect(document.body.textContent).toContain(browserNote);
  });
});
