// The project kinds of the Home composer and the creation guide each appends to the prompt.

export interface ProjectKind {
  id: string;
  label: string;
  guide: string | null;
}

export const projectKinds: ProjectKind[] = [
  {
    id: "landing-page",
    label: "Landing page",
    guide:
      "Read guide/landing-page.md and guide/composition.md first. Design one desktop page 1440 wide with a hero that says what it is and for whom, supporting sections, and one call to action repeated where it fits.",
  },
  {
    id: "mobile-app",
    label: "Mobile app",
    guide:
      "Read guide/mobile-app.md and guide/composition.md first. Design a flow of phone screens 390 × 844 that share one navigation, with realistic content and the empty, loading or confirmation states the flow needs.",
  },
  {
    id: "web-app",
    label: "Web app",
    guide:
      "Read guide/web-app.md and guide/composition.md first. Design desktop app screens 1440 wide with real navigation, realistic data, working controls and their hover, selected and empty states.",
  },
  {
    id: "slides",
    label: "Slides",
    guide:
      "Read guide/slides.md and guide/composition.md first. Find the deck's visual concept, show three directions as title slides unless the brief sets one, and storyboard the rhythm. Each top-level frame is one 1920 × 1080 slide sharing one grid, type and colour set.",
  },
  {
    id: "dashboard",
    label: "Dashboard",
    guide:
      "Read guide/web-app.md, guide/table.md and guide/composition.md first. Design a desktop dashboard 1440 wide: key figures first, then charts and tables of realistic data, filters and an empty state.",
  },
  { id: "other", label: "Something else…", guide: null },
];

export const defaultKind = "other";

export const kindTitle = (k: ProjectKind) =>
  k.guide ? `Adds a ${k.label.toLowerCase()} guide under your prompt` : "Sends your prompt as it is";

// The prompt a Home send hands to the new project: the trimmed text and, for a kind with a
// guide, the guide after a blank line.
export function withGuide(prompt: string, kindId: string): string {
  const text = prompt.trim();
  const kind = projectKinds.find((k) => k.id === kindId);
  return kind?.guide ? `${text}\n\nCreation guide — ${kind.label}: ${kind.guide}` : text;
}
