// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { FakeBridge } from "./fakeBridge";
import { wrap, type Desktop } from "./shell";

describe("the typed desktop interface", () => {
  it.each<[string, (d: Desktop) => Promise<unknown>, unknown, { name: string; args?: unknown; headers?: unknown }, unknown]>([
    ["pick a document", (d) => d.pickDocument(), "/p/a.vnt", { name: "pick_document" }, "/p/a.vnt"],
    ["a cancelled pick", (d) => d.pickDocument(), null, { name: "pick_document" }, null],
    ["pick a skill folder", (d) => d.pickSkill(true), "/s/brand", { name: "pick_skill", args: { folder: true } }, "/s/brand"],
    ["save text, kind vantle unless told", (d) => d.saveTextFile({ fileName: "A.vnt", contents: "{}" }), true,
      { name: "save_text_file", args: { fileName: "A.vnt", contents: "{}", kind: "vantle" } }, true],
    ["a cancelled save", (d) => d.saveTextFile({ fileName: "x.html", contents: "<p>", kind: "html" }), false,
      { name: "save_text_file", args: { fileName: "x.html", contents: "<p>", kind: "html" } }, false],
    ["save bytes with the encoded name", (d) => d.saveBinaryFile(new Uint8Array([1]), "Café 2@2x.png", "png"), true,
      { name: "save_binary_file", headers: { "x-file-name": "Caf%C3%A9%202%402x.png", "x-kind": "png" } }, true],
    ["open a link", (d) => d.openUrl("https://vantle.example/docs"), null,
      { name: "open_url", args: { url: "https://vantle.example/docs" } }, undefined],
    ["editor menus", (d) => d.setEditorMenus(false), null, { name: "set_editor_menus", args: { enabled: false } }, undefined],
    ["take documents, texts only", (d) => d.takeOpenedDocuments(), ["/a.vnt", 3, "/b.vnt"],
      { name: "take_opened_documents" }, ["/a.vnt", "/b.vnt"]],
    ["fullscreen on", (d) => d.window.setFullscreen(true), null, { name: "window:set_fullscreen", args: { fullscreen: true } }, undefined],
    ["read fullscreen", (d) => d.window.isFullscreen(), true, { name: "window:is_fullscreen" }, true],
    ["ask", (d) => d.ask({ title: "Delete?", message: "Gone for good", kind: "warning", okLabel: "Delete", cancelLabel: "Keep" }), false,
      { name: "dialog:ask", args: { title: "Delete?", message: "Gone for good", kind: "warning", okLabel: "Delete", cancelLabel: "Keep" } }, false],
    ["the app's version", (d) => d.appVersion(), "0.1.10", { name: "app:version" }, "0.1.10"],
    ["no update", (d) => d.updater.check(), null, { name: "updater:check" }, null],
  ])("%s", async (_, call, answer, sent, want) => {
    const bridge = new FakeBridge();
    bridge.answers[sent.name] = () => answer;
    await expect(call(wrap(bridge))).resolves.toEqual(want);
    expect(bridge.calls).toEqual([sent]);
  });

  it("sends a Blob as its bytes, which the web view can hand to the program", async () => {
    const bridge = new FakeBridge();
    bridge.answers.save_into_export_folder = () => "Card.png";
    bridge.answers.save_binary_file = () => true;
    const d = wrap(bridge);
    await d.saveIntoExportFolder(new Blob([new Uint8Array([137, 80, 78, 71])]), "Card.png", "png");
    await d.saveBinaryFile("plain text", "a.svg", "svg");
    expect(bridge.bodies[0]).toBeInstanceOf(Uint8Array);
    expect(Array.from(bridge.bodies[0] as Uint8Array)).toEqual([137, 80, 78, 71]);
    expect(bridge.bodies[1]).toBe("plain text");
  });

  it("rejects with an Error carrying the program's text", async () => {
    const bridge = new FakeBridge();
    bridge.answers.open_url = () => {
      throw "not an allowed link: http://x";
    };
    const d = wrap(bridge);
    await expect(d.openUrl("http://x")).rejects.toThrow(new Error("not an allowed link: http://x"));
    await expect(d.window.minimize()).rejects.toThrow(new Error("Command window:minimize not found"));
  });
});
