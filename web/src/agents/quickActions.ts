// The prompts a selected frame offers: each asks for a new variation placed next to it.
export const quickActions: { title: string; prompt: string }[] = [
  {
    title: "Layout Variation",
    prompt:
      "Design a new variation of the selected frame with a different layout, guided by a fitting reference. Keep the same colours, fonts and images, and place it next to the original.",
  },
  {
    title: "Style Variation",
    prompt:
      "Design a new variation of the selected frame with the same content and layout in a fresh visual style: new colours, type, corner radii and surfaces. Place it next to the original.",
  },
  {
    title: "Color Variation",
    prompt:
      "Design a new variation of the selected frame that changes only the colour palette, keeping all text readable. Place it next to the original.",
  },
  {
    title: "Explore Typography",
    prompt:
      "Design a new variation of the selected frame with a different font pairing, type scale and weights. Place it next to the original.",
  },
  {
    title: "Surprise Me",
    prompt:
      "Design a clearly better alternative to the selected frame, rethinking its structure where that helps. Place it next to the original.",
  },
];
