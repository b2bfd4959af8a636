import { afterEach, describe, expect, it } from "vitest";
import { act } from "react";
import { createRoot } from "react-dom/client";
import { createServer } from "node:http";
import type { AddressInfo } from "node:net";
import { parseBlocks, parseInline } from "./markup";
import { FormattedText } from "./FormattedText";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

afterEach(() => {
  document.body.textContent = "";
});

async function show(text: string): Promise<HTMLElement> {
  const host = document.createElement("div");
  document.body.appendChild(host);
  await act(async () => createRoot(host).render(<FormattedText text={text} />));
  return host;
}

describe("formatted text reader", () => {
  it.each([
    ["# Title\n###### Small", [{ kind: "heading", level: 1, text: "Title" }, { kind: "heading", level: 6, text: "Small" }]],
    ["one\ntwo\n\nthree", [{ kind: "paragraph", text: "one two" }, { kind: "paragraph", text: "three" }]],
    ["- a\n  still a\n* b\n\n+ c", [{ kind: "list", ordered: false, items: ["a still a", "b", "c"] }]],
    ["1. first\n2) second\n   more", [{ kind: "list", ordered: true, items: ["first", "second more"] }]],
    ["> quoted\n> lines", [{ kind: "quote", blocks: [{ kind: "paragraph", text: "quoted lines" }] }]],
    ["```ts\nconst a = 1;\n\n# not a heading\n```", [{ kind: "code", lang: "ts", text: "const a = 1;\n\n# not a heading" }]],
    ["---\n***\n___", [{ kind: "rule" }, { kind: "rule" }, { kind: "rule" }]],
    [
      "| A | B | C |\n|:--|:-:|--:|\n| 1 | 2 | 3 |\n| x \\| y | | z |",
      [{ kind: "table", header: ["A", "B", "C"], align: ["left", "center", "right"], rows: [["1", "2", "3"], ["x | y", "", "z"]] }],
    ],
  ])("reads %j", (text, blocks) => expect(parseBlocks(text)).toEqual(blocks));

  it.each([
    ["`a*b*`", [{ kind: "code", text: "a*b*" }]],
    ["**bold** and __also__", [{ kind: "bold", children: [{ kind: "text", text: "bold" }] }, { kind: "text", text: " and " }, { kind: "bold", children: [{ kind: "text", text: "also" }] }]],
    ["an *italic* word", [{ kind: "text", text: "an " }, { kind: "italic", children: [{ kind: "text", text: "italic" }] }, { kind: "text", text: " word" }]],
    ["see [docs](https://x.test/a)", [{ kind: "text", text: "see " }, { kind: "link", text: "docs", url: "https://x.test/a" }]],
    ["![logo](http://h/l.png)", [{ kind: "text", text: "![logo](http://h/l.png)" }]],
    ["2 * 3 * 4", [{ kind: "text", text: "2 * 3 * 4" }]],
  ])("reads inline %j", (text, nodes) => expect(parseInline(text)).toEqual(nodes));

  it("shows an aligned table and a link as words with the address", async () => {
    const host = await show("| Name | Price |\n|:--|--:|\n| Tea | 3 |\n\nRead [the guide](https://example.test/g).");
    const cells = [...host.querySelectorAll("td")];
    expect(cells.map((c) => [c.textContent, c.style.textAlign])).toEqual([["Tea", "left"], ["3", "right"]]);
    expect(host.querySelector("a")).toBeNull();
    expect(host.textContent).toContain("the guide (https://example.test/g)");
  });

  it("keeps hostile text as text and loads nothing", async () => {
    const hits: string[] = [];
    const server = createServer((req, res) => {
      hits.push(req.url ?? "");
      res.end();
    });
    await new Promise<void>((r) => server.listen(0, "127.0.0.1", () => r()));
    const port = (server.address() as AddressInfo).port;
    try {
      const host = await show(
        [
          '<img src="http://127.0.0.1:' + port + '/tag.png" onerror="alert(1)">',
          "[click me](javascript:alert(1))",
          "![secret](http://127.0.0.1:" + port + "/leak?doc=content)",
          "<script>alert(1)</script>",
        ].join("\n\n"),
      );
      expect(host.querySelectorAll("img, a, script, iframe").length).toBe(0);
      expect(host.textContent).toContain('<img src="http://127.0.0.1:' + port + '/tag.png" onerror="alert(1)">');
      expect(host.textContent).toContain("click me (javascript:alert(1))");
      expect(host.textContent).toContain("![secret](http://127.0.0.1:" + port + "/leak?doc=content)");
      await new Promise((r) => setTimeout(r, 200));
      expect(hits).toEqual([]);
    } finally {
      server.close();
    }
  });
});
