// What an empty conversation shows: example prompts and a few tips.
import { isMac } from "../util/environment";

export const examplePrompts = [
  "Design a landing page for a neighbourhood coffee roastery",
  "Design an operations dashboard for a regional logistics team",
  "Design mobile onboarding for a guided breathing app",
  "Design a pricing page for a developer API platform",
  "Design a portfolio site for a documentary photographer",
  "Design a ticketing app for a weekend jazz festival",
];

export function Welcome({ onPick }: { onPick(prompt: string): void }) {
  const save = isMac() ? "⌘S" : "Ctrl+S";
  return (
    <div className="agent-welcome">
      <h2>Ask me to design anything</h2>
      <div className="agent-examples">
        {examplePrompts.map((p) => (
          <button key={p} className="agent-example" onClick={() => onPick(p)}>{p}</button>
        ))}
      </div>
      <div className="agent-tips">
        <div className="agent-tip">
          <strong>Save your design</strong>
          <p>Press {save}. Designs are .vnt files you can keep in any folder or project.</p>
        </div>
        <div className="agent-tip">
          <strong>Turn it into code</strong>
          <p>Ask the agent to build a frame in your own project and stack, or select a frame and choose Export HTML for one HTML file.</p>
        </div>
        <div className="agent-tip">
          <strong>Add references</strong>
          <p>Attach PNG, JPG or WebP images with +, or select a layer to point the agent at it.</p>
        </div>
      </div>
    </div>
  );
}
