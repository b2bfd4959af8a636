// Fill and Stroke in the mounted properties panel: what each control writes, the gradient editor, image
// paints with their preview and replacement, and read-only paints.
import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setFetch } from "../daemon/request";
import { mountPanel, onlyUpdate, propsOf, type Harness } from "./testPanel";
import { byLabel } from "./testDom";
import { toasts } from "../util/testToasts";

vi.mock("sonner", () => import("../util/testToasts"));

let h: Harness | null = null;
const open = (node: Record<string, unknown>, opts: Parameters<typeof mountPanel>[1] = {}) => {
  h = mountPanel([{ id: "n", name: "Box", x: 0, y: 0, width: 100, height: 50, ...node }], opts);
  h.select("n");
  return h;
};
const fill = () => byLabel<HTMLElement>(h!.m.host, "Fill");
const stroke = () => byLabel<HTMLElement>(h!.m.host, "Stroke");

beforeEach(() => {
  toasts.length = 0;
  (globalThis as { __VANTLE__?: unknown }).__VANTLE__ = { apiBase: "", token: "tok" };
});
afterEach(() => {
  h?.unmount();
  h = null;
  setFetch(null);
  delete (globalThis as { __VANTLE__?: unknown }).__VANTLE__;
});

describe("Fill", () => {
  it.each([
    ["rectangle", "#D9D9D9"],
    ["text", "#000000"],
  ])("Add fill on a %s writes %s", (type, want) => {
    open({ type, content: "Hi" });
    expect(fill().textContent).toContain("No fill");
    h!.button("Add fill").click();
    expect(onlyUpdate(h!.sent)).toEqual({ fill: want });
  });

  it("Remove fill writes null", () => {
    open({ type: "rectangle", fill: "#123456" });
    h!.button("Remove fill").click();
    expect(onlyUpdate(h!.sent)).toEqual({ fill: null });
  });

  it.each([
    ["a plain solid", "#FF0000", { type: "gradient", gradientType: "linear", colors: [{ color: "#FF0000", position: 0 }, { color: "#FF000000", position: 1 }], rotation: 0 }],
    ["a one-paint list, written back as a list", ["#FF0000"],
      [{ type: "gradient", gradientType: "linear", colors: [{ color: "#FF0000", position: 0 }, { color: "#FF000000", position: 1 }], rotation: 0 }]],
  ])("switching %s to Linear", (_, value, want) => {
    open({ type: "rectangle", fill: value });
    h!.choose("Fill type", "Linear");
    expect(onlyUpdate(h!.sent)).toEqual({ fill: want });
  });

  it("a solid's colour commits upper case, keeping its wrapper", () => {
    open({ type: "rectangle", fill: { type: "color", color: "#000000", enabled: false } });
    h!.enter("Fill color", "abc");
    expect(onlyUpdate(h!.sent)).toEqual({ fill: { type: "color", color: "#AABBCC", enabled: false } });
  });

  const gradient = { type: "gradient", gradientType: "linear", rotation: 90, colors: [{ color: "#FF0000", position: 0 }, { color: "#0000FF", position: 1 }] };

  it("shows the gradient's preview and rotation", () => {
    open({ type: "rectangle", fill: gradient });
    const preview = h!.m.host.querySelector<HTMLElement>('[data-testid="Fill gradient preview"]')!;
    expect(preview.style.background).toContain("linear-gradient(270deg");
    expect(byLabel<HTMLInputElement>(fill(), "Fill rotation").value).toBe("90");
    h!.enter("Fill rotation", "45", fill());
    expect(onlyUpdate(h!.sent)).toEqual({ fill: { ...gradient, rotation: 45 } });
  });

  it("a radial gradient has no rotation", () => {
    open({ type: "rectangle", fill: { ...gradient, gradientType: "radial" } });
    expect(fill().querySelector('[aria-label="Fill rotation"]')).toBeNull();
  });

  it("Add stop splits the widest gap; Remove stop is disabled at two stops", () => {
    open({ type: "rectangle", fill: gradient });
    expect(h!.button("Fill stop 1: Remove stop").disabled).toBe(true);
    h!.button("Fill: Add stop").click();
    expect(onlyUpdate(h!.sent)).toEqual({
      fill: { ...gradient, colors: [{ color: "#FF0000", position: 0 }, { color: "#FF0000", position: 0.5 }, { color: "#0000FF", position: 1 }] },
    });
  });

  it("removes a stop of three and moves a stop by its position in percent", () => {
    const three = { ...gradient, colors: [{ color: "#FF0000", position: 0 }, { color: "#00FF00", position: 0.5 }, { color: "#0000FF", position: 1 }] };
    open({ type: "rectangle", fill: three });
    h!.button("Fill stop 2: Remove stop").click();
    h!.enter("Fill stop 1 position", "75");
    expect(h!.sent.map((ops) => propsOf(ops).fill)).toEqual([
      { ...gradient, colors: [{ color: "#FF0000", position: 0 }, { color: "#0000FF", position: 1 }] },
      { ...gradient, colors: [{ color: "#00FF00", position: 0.5 }, { color: "#FF0000", position: 0.75 }, { color: "#0000FF", position: 1 }] },
    ]);
  });

  it("stops without positions are shown spread evenly", () => {
    open({ type: "rectangle", fill: { type: "gradient", colors: [{ color: "#FF0000" }, { color: "#00FF00" }, { color: "#0000FF" }] } });
    expect([1, 2, 3].map((i) => byLabel<HTMLInputElement>(fill(), `Fill stop ${i} position`).value)).toEqual(["0", "50", "100"]);
  });

  it.each([
    ["a mesh gradient", { type: "mesh_gradient" }, "Mesh gradient"],
    ["a list of two paints", ["#FF0000", "#00FF00"], "#FF0000, #00FF00"],
  ])("%s is shown as its summary only", (_, value, summary) => {
    open({ type: "rectangle", fill: value });
    expect(fill().querySelector(".insp-summary")?.textContent).toBe(summary);
    expect(fill().querySelector('[aria-label="Fill type"]')).toBeNull();
  });

  it("is read-only while paused", () => {
    open({ type: "rectangle", fill: gradient }, { pauseNote: "Paused" });
    expect(h!.button("Fill: Add stop").disabled).toBe(true);
    expect(h!.button("Remove fill").disabled).toBe(true);
    expect(byLabel<HTMLSelectElement>(fill(), "Fill type").disabled).toBe(true);
  });
});

describe("Stroke", () => {
  it("Add stroke writes black at width 1, Remove stroke clears both", () => {
    open({ type: "rectangle" });
    expect(stroke().textContent).toContain("No stroke");
    h!.button("Add stroke").click();
    h!.rerender([{ id: "n", type: "rectangle", stroke: "#000000", strokeWidth: 1 }]);
    h!.enter("Stroke width", "3");
    h!.button("Remove stroke").click();
    expect(h!.sent.map(propsOf)).toEqual([
      { stroke: "#000000", strokeWidth: 1 }, { strokeWidth: 3 }, { stroke: null, strokeWidth: null },
    ]);
  });

  it.each([
    ["an object", { top: 1, right: 2, bottom: 3, left: 4 }, "Width 1 2 3 4"],
    ["a list", [2, 0, 2, 0], "Width 2 0 2 0"],
  ])("a per-side width as %s is shown as text", (_, strokeWidth, want) => {
    open({ type: "rectangle", stroke: "#000000", strokeWidth });
    expect(byLabel<HTMLElement>(stroke(), "Stroke width").textContent).toBe(want);
  });

  it("a stroke without a width shows 1, and a gradient stroke has its own editor", () => {
    open({ type: "rectangle", stroke: { type: "gradient", colors: [{ color: "#FFF", position: 0 }, { color: "#000", position: 1 }] } });
    expect(byLabel<HTMLInputElement>(stroke(), "Stroke width").value).toBe("1");
    h!.choose("Stroke type", "Solid");
    expect(onlyUpdate(h!.sent)).toEqual({ stroke: "#FFF" });
  });
});

describe("image paints", () => {
  const image = { type: "image", url: "./assets/cat.png", mode: "contain" };

  function choose(file: File) {
    const input = byLabel<HTMLInputElement>(fill(), "Fill image file");
    Object.defineProperty(input, "files", { value: [file], configurable: true });
    act(() => void input.dispatchEvent(new Event("change", { bubbles: true })));
  }
  const settle = () => act(async () => { for (let i = 0; i < 5; i++) await new Promise((r) => setTimeout(r, 0)); });

  it("previews through the assets route with the token, and sets the mode", () => {
    open({ type: "rectangle", fill: image });
    const img = fill().querySelector("img")!;
    expect(img.getAttribute("src")).toBe("/api/documents/doc1/assets?url=.%2Fassets%2Fcat.png&token=tok");
    expect(byLabel<HTMLSelectElement>(fill(), "Fill image mode").value).toBe("contain");
    h!.choose("Fill image mode", "stretch");
    expect(onlyUpdate(h!.sent)).toEqual({ fill: { ...image, mode: "stretch" } });
  });

  it.each([
    ["an https address as it is", "https://example.test/cat.png", "https://example.test/cat.png"],
    ["no address, no picture", "", null],
  ])("previews %s", (_, url, want) => {
    open({ type: "rectangle", fill: { type: "image", url } });
    expect(fill().querySelector("img")?.getAttribute("src") ?? null).toBe(want);
    expect(byLabel<HTMLSelectElement>(fill(), "Fill image mode").value).toBe("cover");
  });

  it.each([
    ["a text file", () => new File(["hello"], "notes.txt", { type: "text/plain" }), "Choose a PNG, JPEG, WebP, GIF or SVG image."],
    ["an image over 20 MB", () => {
      const f = new File(["x"], "huge.png", { type: "image/png" });
      Object.defineProperty(f, "size", { value: 25 * 1024 * 1024 });
      return f;
    }, "huge.png is larger than 20 MB."],
  ])("Replace image refuses %s", async (_, make, message) => {
    const calls: string[] = [];
    setFetch(async (url) => {
      calls.push(url);
      return new Response("{}");
    });
    open({ type: "rectangle", fill: image });
    choose(make());
    await settle();
    expect(toasts).toEqual([message]);
    expect(calls).toEqual([]);
    expect(h!.sent).toEqual([]);
  });

  it("Replace image uploads a PNG and replaces the url", async () => {
    let body: unknown;
    let release!: () => void;
    const held = new Promise<void>((r) => (release = r));
    setFetch(async (url, init) => {
      expect(url).toBe("/api/documents/doc1/assets");
      body = JSON.parse(String(init?.body));
      await held;
      return new Response(JSON.stringify({ url: "./assets/new.png" }));
    });
    open({ type: "rectangle", fill: [image] });
    choose(new File([new Uint8Array([137, 80, 78, 71])], "new.png", { type: "image/png" }));
    await settle();
    expect(h!.button("Uploading…").disabled).toBe(true);
    release();
    await settle();
    expect(body).toEqual({ name: "new.png", data: "iVBORw==" });
    expect(onlyUpdate(h!.sent)).toEqual({ fill: [{ ...image, url: "./assets/new.png" }] });
    expect(h!.button("Replace image").disabled).toBe(false);
  });

  it("a failed upload says why", async () => {
    setFetch(async () => new Response(JSON.stringify({ error: "not an image" }), { status: 415 }));
    open({ type: "rectangle", fill: image });
    choose(new File(["x"], "fake.png", { type: "image/png" }));
    await settle();
    expect(toasts).toEqual(["Could not replace the image: not an image"]);
    expect(h!.sent).toEqual([]);
  });
});
