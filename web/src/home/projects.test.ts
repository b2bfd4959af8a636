import { describe, expect, it } from "vitest";
import { editedLabel, projectEntries, visibleProjects, type ProjectEntry } from "./projects";

const entry = (name: string, modifiedAt: string, path = `/p/${name}.vnt`): ProjectEntry => ({
  id: name,
  path,
  name,
  modifiedAt,
  open: false,
  managed: true,
});

describe("projectEntries", () => {
  it("lists recent files, then open documents not among them", () => {
    const out = projectEntries({
      files: [entry("a", "2026-01-01T00:00:00Z")],
      documents: [
        { id: "a", path: "/p/a.vnt", name: "a", revision: 1, dirty: false },
        { id: "z", path: "/tmp/z.vnt", name: "z", revision: 1, dirty: false },
      ],
    });
    expect(out.map((e) => e.id)).toEqual(["a", "z"]);
    expect(out[1]).toEqual({ id: "z", path: "/tmp/z.vnt", name: "z", modifiedAt: "", open: true, managed: false });
    expect(editedLabel(out[1].modifiedAt)).toBe("Open now");
  });

  it("copes with null lists", () => {
    expect(projectEntries({ files: null, documents: null })).toEqual([]);
  });
});

describe("visibleProjects", () => {
  const base = { search: "", filter: "recent" as const, starred: [] as string[], sort: "updated" as const };

  it("sorts by time, not text, whatever the fraction digits; entries without a time come last", () => {
    const list = [
      entry("none", ""),
      entry("half", "2026-03-01T10:00:51.5Z"),
      entry("whole", "2026-03-01T10:00:51Z"),
      entry("nanos", "2026-03-01T10:00:51.000000001Z"),
      entry("later", "2026-03-01T10:00:52.1Z"),
      entry("offset", "2026-03-01T11:00:50+01:00"),
    ];
    expect(visibleProjects(list, base).map((e) => e.name)).toEqual(["later", "half", "nanos", "whole", "offset", "none"]);
  });

  it("filters by name and by starred path, and sorts by name", () => {
    const list = [entry("Beta", ""), entry("alpha", ""), entry("Gamma", "")];
    expect(visibleProjects(list, { ...base, search: "  A " }).map((e) => e.name)).toEqual(["Beta", "alpha", "Gamma"]);
    expect(visibleProjects(list, { ...base, search: "amm" }).map((e) => e.name)).toEqual(["Gamma"]);
    expect(visibleProjects(list, { ...base, sort: "name" }).map((e) => e.name)).toEqual(["alpha", "Beta", "Gamma"]);
    expect(visibleProjects(list, { ...base, filter: "starred", starred: ["/p/Gamma.vnt"] }).map((e) => e.name)).toEqual(["Gamma"]);
  });

  it("labels the edit date with a short month", () => {
    expect(editedLabel("2026-03-05T12:00:00.123456Z")).toMatch(/^Edited Mar [45]$|^Edited Mar 5$/);
  });
});
