import { describe, expect, it } from "vitest";
import { createWorkspaceStore, type Tab } from "./workspace";
import { safeStorage, type SafeStorage } from "./storage";

function memory(initial: Record<string, string> = {}): SafeStorage & { data: Record<string, string> } {
  const data = { ...initial };
  return {
    data,
    getItem: (k) => data[k] ?? null,
    setItem: (k, v) => void (data[k] = v),
    removeItem: (k) => void delete data[k],
  };
}

const key = "vantle.workspace.v2";

describe("openTab", () => {
  const a: Tab = { id: "a", name: "A", path: "/p/a.vnt" };
  const b: Tab = { id: "b", name: "B", path: "/p/b.vnt" };
  const cases: { name: string; start: Tab[]; open: Tab; want: Tab[]; same?: boolean }[] = [
    { name: "appends a new tab", start: [a], open: b, want: [a, b] },
    { name: "an equal tab changes nothing", start: [a, b], open: { ...a }, want: [a, b], same: true },
    { name: "another name replaces in place", start: [a, b], open: { ...a, name: "A2" }, want: [{ ...a, name: "A2" }, b] },
    { name: "another path replaces in place", start: [a, b], open: { ...a, path: "/q/a.vnt" }, want: [{ ...a, path: "/q/a.vnt" }, b] },
  ];
  for (const c of cases) {
    it(c.name, () => {
      const store = createWorkspaceStore(memory());
      store.setState({ tabs: c.start });
      const before = store.getState().tabs;
      store.getState().openTab(c.open);
      expect(store.getState().tabs).toEqual(c.want);
      if (c.same) expect(store.getState().tabs).toBe(before);
    });
  }

  it("keeps the last 20", () => {
    const store = createWorkspaceStore(memory());
    for (let i = 0; i < 25; i++) store.getState().openTab({ id: `d${i}`, name: `${i}`, path: `/p/${i}` });
    const ids = store.getState().tabs.map((t) => t.id);
    expect(ids).toHaveLength(20);
    expect(ids[0]).toBe("d5");
    expect(ids[19]).toBe("d24");
  });
});

describe("workspace operations", () => {
  it("moveProject renames the tab and moves the star", () => {
    const store = createWorkspaceStore(memory());
    const s = store.getState();
    s.openTab({ id: "a", name: "Old", path: "/p/Old/Old.vnt" });
    s.openTab({ id: "b", name: "Other", path: "/p/Other.vnt" });
    s.toggleStar("/p/Other.vnt");
    s.toggleStar("/p/Old/Old.vnt");
    store.getState().moveProject("/p/Old/Old.vnt", { id: "a", name: "New", path: "/p/New/New.vnt" });
    expect(store.getState().tabs[0]).toEqual({ id: "a", name: "New", path: "/p/New/New.vnt" });
    expect(store.getState().starred).toEqual(["/p/Other.vnt", "/p/New/New.vnt"]);
  });

  it("clearDraft removes the draft and its files; an empty composition removes its key", () => {
    const store = createWorkspaceStore(memory());
    const file = new File(["x"], "x.png");
    store.getState().setDraft("d", { prompt: "hi", backend: "claude", model: "" }, [file]);
    expect(store.getState().draftFiles.d).toEqual([file]);
    store.getState().clearDraft("d");
    expect(store.getState().drafts).toEqual({});
    expect(store.getState().draftFiles).toEqual({});
    store.getState().setComposing("home", { prompt: "p", attachments: [] });
    store.getState().setComposing("home", { prompt: "", attachments: [] });
    expect(store.getState().composing).toEqual({});
  });
});

describe("persistence", () => {
  it("writes the persisted fields as {state, version 0} and restores them", () => {
    const mem = memory();
    const store = createWorkspaceStore(mem);
    store.getState().toggleStar("/p/a.vnt");
    store.getState().setHomeIntent("new");
    store.getState().setProjectView("list");
    const record = JSON.parse(mem.data[key]);
    expect(record.version).toBe(0);
    expect(Object.keys(record.state).sort()).toEqual(
      ["claudeAutoApprove", "drafts", "lastAgent", "projectView", "starred", "tabs"],
    );
    const again = createWorkspaceStore(mem).getState();
    expect(again.starred).toEqual(["/p/a.vnt"]);
    expect(again.projectView).toBe("list");
    expect(again.homeIntent).toBeNull();
  });

  it("merges a partial record over the defaults", () => {
    const mem = memory({ [key]: JSON.stringify({ state: { starred: ["/x"] }, version: 0 }) });
    const s = createWorkspaceStore(mem).getState();
    expect(s.starred).toEqual(["/x"]);
    expect(s.projectView).toBe("grid");
    expect(s.tabs).toEqual([]);
  });

  it("ignores a record of another version", () => {
    const mem = memory({ [key]: JSON.stringify({ state: { starred: ["/x"], projectView: "list" }, version: 1 }) });
    const errors = console.error;
    console.error = () => {};
    const s = createWorkspaceStore(mem).getState();
    console.error = errors;
    expect(s.starred).toEqual([]);
    expect(s.projectView).toBe("grid");
  });

  it("works on its defaults when storage throws", () => {
    const broken = {
      getItem() {
        throw new Error("SecurityError");
      },
      setItem() {
        throw new Error("QuotaExceededError");
      },
      removeItem() {
        throw new Error("nope");
      },
    } as unknown as Storage;
    const store = createWorkspaceStore(safeStorage(() => broken));
    expect(store.getState().starred).toEqual([]);
    store.getState().toggleStar("/a");
    expect(store.getState().starred).toEqual(["/a"]);
    const missing = createWorkspaceStore(safeStorage(() => undefined));
    missing.getState().setProjectView("list");
    expect(missing.getState().projectView).toBe("list");
  });
});
