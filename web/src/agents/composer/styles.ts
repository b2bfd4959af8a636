// The style catalog as the composer shows it: which styles, their short kind labels and where
// their preview pictures are.
import type { StyleSummary } from "../../daemon/types";

export interface Style {
  name: string;
  identity: string;
  kind: string;
}

const hiddenKinds = new Set(["Social media posts", "Business cards and print"]);

const shortKinds: Record<string, string> = {
  "Mobile apps": "Mobile",
  "Web apps and dashboards": "Web apps",
  "Websites and landing pages": "Websites",
  "Slides and presentations": "Slides",
};
export const shortKind = (kind: string) => shortKinds[kind] ?? kind;

// The names that ship with preview pictures.
export const previewNames = [
  "Prompt First", "Field Atlas", "Luminous Dark", "Modular Bento", "Swiss Precision", "Cinematic Story", "Quiet Luxury",
  "Color Field", "Monumental Type", "Aurora Launch", "Editorial Magazine", "Artisan Journal", "Calm Natural",
  "Technical Blueprint", "Warm Illustrated", "Hospitality Story", "Product Canvas", "Raw Grid", "Clay Playground",
  "Trust Institution", "Event Poster", "Portfolio Gallery", "Impact Stories", "Developer Docs", "Kids Playground",
  "Fashion Editorial", "Spatial Showcase", "Analytics Studio", "Commerce Admin", "Creative Tool", "Data Console",
  "Ops Command", "Workspace Canvas", "Bold Consumer", "Dark Pro Mobile", "Editorial Reader", "Photo-first Mobile",
  "Pocket Ledger", "Conversation Desk", "Map Dispatch", "Pipeline Board", "Review Desk", "Schedule Planner",
  "Assistant Studio", "Tactile Console", "Trade Desk", "Alpine Explorer", "Map Sheet", "Chat Native", "Capture Studio",
  "Quest Path", "Now Playing", "Marketplace Feed", "Field Utility", "Glass Layers", "Native Mobile", "Soft Companion",
  "Super App Grid", "Keynote Stage", "Report Deck", "Pitch Bold", "Classroom Slides", "Editorial Essay", "Data Story",
  "Swiss Grid Deck", "Photo Story", "Workshop Board", "Brand Book", "Proposal Deck",
];
const withPreview = new Set(previewNames);

export const slugOf = (name: string) => name.toLowerCase().replace(/[^a-z0-9]+/g, "-").replace(/^-+|-+$/g, "");

export const previewUrl = (name: string, large = false): string | null =>
  withPreview.has(name) ? `styles/${large ? "large/" : ""}${slugOf(name)}.webp` : null;

export function visibleStyles(list: StyleSummary[] | null | undefined): Style[] {
  const out: Style[] = [];
  for (const s of list ?? []) {
    const name = typeof s.name === "string" ? s.name : "";
    const kind = typeof s.kind === "string" ? s.kind : "";
    if (!name || hiddenKinds.has(kind)) continue;
    out.push({ name, kind, identity: typeof s.identity === "string" ? s.identity : "" });
  }
  return out;
}

// The search runs over name and identity; a category keeps one kind.
export function matchingStyles(styles: Style[], search: string, kind: string | null): Style[] {
  const q = search.trim().toLowerCase();
  return styles.filter(
    (s) => (!kind || s.kind === kind) && (q === "" || s.name.toLowerCase().includes(q) || s.identity.toLowerCase().includes(q)),
  );
}

export function groupByKind(styles: Style[]): { kind: string; styles: Style[] }[] {
  const groups: { kind: string; styles: Style[] }[] = [];
  for (const s of styles) {
    const g = groups.find((x) => x.kind === s.kind);
    if (g) g.styles.push(s);
    else groups.push({ kind: s.kind, styles: [s] });
  }
  return groups;
}
