// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { patchDocument } from "./patch";

const page = (body: string, style = "p{color:red}") =>
  `<!DOCTYPE html><html><head><style>${style}</style></head><body>${body}</body></html>`;

const base = (title: string, bodyStyle = "") =>
  page(
    `<div data-pid="root" class="frame"><h1 data-pid="t">${title}</h1><p data-pid="b" style="${bodyStyle}">Body</p>` +
      `<div data-pid="row"><span data-pid="s1">one</span><span data-pid="s2">two</span></div></div>`,
  );

function load(html: string): Document {
  const doc = document.implementation.createHTMLDocument("");
  doc.open();
  doc.write(html);
  doc.close();
  return doc;
}

describe("frame document patch", () => {
  it("changes one element and leaves every other element node in place", () => {
    const doc = load(base("Hello"));
    const before = Array.from(doc.querySelectorAll("*"));
    const h1 = doc.querySelector('[data-pid="t"]')!;
    patchDocument(doc, base("Goodbye"));
    const after = Array.from(doc.querySelectorAll("*"));
    expect(after).toHaveLength(before.length);
    after.forEach((el, i) => expect(el).toBe(before[i]));
    expect(h1.textContent).toBe("Goodbye");
  });

  it("keeps local styles and data-vantle- attributes, drops other stale attributes", () => {
    const doc = load(base("Hello"));
    const local = doc.createElement("style");
    local.setAttribute("data-vantle-local", "");
    local.textContent = ".x{}";
    doc.head.appendChild(local);
    const p = doc.querySelector('[data-pid="b"]')!;
    p.setAttribute("data-vantle-hidden", "");
    p.setAttribute("title", "stale");
    patchDocument(doc, base("Hello").replace("p{color:red}", "p{color:blue}"));
    expect(doc.head.contains(local)).toBe(true);
    expect(doc.head.querySelector("style")!.textContent).toBe("p{color:blue}");
    expect(p.hasAttribute("data-vantle-hidden")).toBe(true);
    expect(p.hasAttribute("title")).toBe(false);
  });

  it("imports new elements, removes missing ones and reorders", () => {
    const doc = load(base("Hello"));
    const s1 = doc.querySelector('[data-pid="s1"]')!;
    const next = page(
      `<div data-pid="root" class="frame"><h1 data-pid="t">Hello</h1>` +
        `<div data-pid="row"><span data-pid="s3">three</span><span data-pid="s1">one</span></div></div>`,
    );
    const result = patchDocument(doc, next);
    expect(Array.from(doc.querySelectorAll('[data-pid="row"] > span')).map((e) => e.getAttribute("data-pid"))).toEqual(["s3", "s1"]);
    expect(doc.querySelector('[data-pid="s1"]')).toBe(s1);
    expect(doc.querySelector('[data-pid="b"]')).toBeNull();
    expect(result.added.map((e) => e.getAttribute("data-pid"))).toEqual(["s3"]);
  });

  it.each([
    { name: "a real image counts as imaged", style: "background-image: url('/api/a.png')", imaged: 1 },
    { name: "an unquoted real image counts", style: "background-image: url(/api/a.png)", imaged: 1 },
    { name: "a pending placeholder does not", style: "background-image: url('vantle:pending/1')", imaged: 0 },
    { name: "an unquoted placeholder does not", style: "background-image: url(vantle:pending)", imaged: 0 },
  ])("$name", ({ style, imaged }) => {
    const doc = load(base("Hello"));
    expect(patchDocument(doc, base("Hello", style)).imaged).toHaveLength(imaged);
  });

  it("does not count an element that already had an image", () => {
    const doc = load(base("Hello", "background: url(/a.png)"));
    expect(patchDocument(doc, base("Hello", "background: url(/b.png)")).imaged).toHaveLength(0);
  });

  it("replaces an element whose tag changed", () => {
    const doc = load(base("Hello"));
    const h1 = doc.querySelector('[data-pid="t"]')!;
    patchDocument(doc, base("Hello").replace('<h1 data-pid="t">Hello</h1>', '<h2 data-pid="t">Hello</h2>'));
    expect(doc.querySelector('[data-pid="t"]')!.tagName).toBe("H2");
    expect(h1.isConnected).toBe(false);
  });
});
