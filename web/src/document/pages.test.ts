import { describe, expect, it } from "vitest";
import { choosePage, newPageName, pagesOf } from "./pages";

describe("pages", () => {
  it("gives a document without pages one page \"Page 1\"", () => {
    const root = { id: "doc", children: [{ id: "a", type: "frame" }], background: "#fff" };
    const pages = pagesOf(root);
    expect(pages).toHaveLength(1);
    expect(pages[0]).toMatchObject({ id: "document", name: "Page 1", background: "#fff" });
    expect(pages[0].children.map((c) => c.id)).toEqual(["a"]);
  });

  it("lists page children, chooses the wanted page and falls back to the first", () => {
    const root = {
      children: [
        { id: "p1", type: "page", name: "Home", children: [{ id: "a" }] },
        { id: "p2", type: "page", children: [] },
        { id: "p3", type: "page", name: "Page 3" },
      ],
    };
    const pages = pagesOf(root);
    expect(pages.map((p) => p.name)).toEqual(["Home", "Page", "Page 3"]);
    expect(choosePage(pages, "p3").id).toBe("p3");
    expect(choosePage(pages, "gone").id).toBe("p1");
    expect(choosePage(pages, null).id).toBe("p1");
    expect(newPageName(pages)).toBe("Page 4");
    expect(newPageName(pages.slice(0, 2).concat({ ...pages[2], name: "Page 4" }))).toBe("Page 5");
  });
});
