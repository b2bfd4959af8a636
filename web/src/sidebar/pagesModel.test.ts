import { describe, expect, it } from "vitest";
import { pagesOf } from "../document/pages";
import { addPageOps, duplicatePageOps, movePageOps, pageAfterDelete, pageMenu, renamePageOps, workedOn } from "./pagesModel";

const root = {
  children: [
    { id: "p1", type: "page", name: "Page 1", children: [{ id: "f1", type: "frame", children: [{ id: "r1", type: "rectangle" }] }] },
    { id: "p2", type: "page", name: "Page 2", children: [{ id: "f2", type: "frame" }] },
    { id: "p3", type: "page", name: "Home", children: [] },
  ],
};
const pages = pagesOf(root);
const implicit = pagesOf({ children: [{ id: "f", type: "frame" }] });

describe("pages panel edits", () => {
  it("adds a page named by the page rule", () => {
    expect(addPageOps(pages)).toEqual([{ op: "insert", parent: "document", node: { type: "page", name: "Page 4", children: [] } }]);
    expect(addPageOps(pagesOf({ children: [{ id: "a", type: "page", name: "Page 2" }, { id: "b", type: "page", name: "Page 3" }] }))[0].node)
      .toMatchObject({ name: "Page 4" });
    expect(addPageOps(implicit)[0].node).toMatchObject({ name: "Page 2" });
  });

  it("duplicates a page after itself as '<name> copy'", () => {
    expect(duplicatePageOps(root, pages[1])).toEqual([{ op: "copy", id: "p2", parent: "document", index: 2, props: { name: "Page 2 copy" } }]);
  });

  it.each([
    ["a new name", "Cover", [{ op: "update", id: "p3", props: { name: "Cover" } }]],
    ["the same name", "Home", null],
    ["a blank name", "   ", null],
  ])("renames with %s", (_, name, want) => {
    expect(renamePageOps(pages[2], name)).toEqual(want);
  });

  it.each([
    ["the middle page opens the next", "p2", "p3"],
    ["the last page opens the previous", "p3", "p2"],
    ["an unknown page opens nothing", "zz", null],
  ])("deleting: %s", (_, id, want) => {
    expect(pageAfterDelete(pages, id)).toBe(want);
  });

  it.each([
    ["the first page below the last", "p1", "p3", true, [{ op: "move", id: "p1", parent: "document", index: 2 }]],
    ["the last page above the first", "p3", "p1", false, [{ op: "move", id: "p3", parent: "document", index: 0 }]],
    ["the first page above the third", "p1", "p3", false, [{ op: "move", id: "p1", parent: "document", index: 1 }]],
    ["a page below its previous neighbour", "p2", "p1", true, null],
    ["a page onto itself", "p2", "p2", false, null],
  ])("reordering %s", (_, dragged, onto, below, want) => {
    expect(movePageOps(root, pages, dragged, onto, below)).toEqual(want);
  });

  it("keeps one page and disables every entry of the implicit page", () => {
    expect(pageMenu(pages, pages[0]).delete).toEqual({ disabled: false });
    const single = pagesOf({ children: [root.children[0]] });
    expect(pageMenu(single, single[0]).delete).toEqual({ disabled: true, note: "A document keeps one page" });
    expect(pageMenu(single, single[0]).duplicate).toEqual({ disabled: false });
    expect(Object.values(pageMenu(implicit, implicit[0]))).toEqual(Array(3).fill({ disabled: true, note: "Add a page first" }));
  });

  it("lists the agents that touched nodes on pages other than the current one", () => {
    const touched = { r1: "s-claude", f2: "s-codex", "f2/inner": "s-claude", gone: "s-pi" };
    expect(workedOn(pages, "p3", touched)).toEqual(new Map([["p1", ["s-claude"]], ["p2", ["s-codex", "s-claude"]]]));
    expect(workedOn(pages, "p1", touched)).toEqual(new Map([["p2", ["s-codex", "s-claude"]]]));
    expect(workedOn(pages, "p1", undefined).size).toBe(0);
  });
});
