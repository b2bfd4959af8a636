// The prompt box: the text, attachments, invoked skills, a style, parallel agents, iterations, the
// backend and model, and send or stop. It hands one send record to its owner.
import type { Backend } from "../model";
import { useSettingsScreen } from "../../settings/openSettings";
import { maxPrompt, mentionLabel, usable, type AgentChoice, type LayerRef, type SendRecord } from "./model";
import { messageOf, placeholderText } from "./labels";
import { StylePicker } from "./StylePicker";
import { ComposerChips } from "./ComposerChips";
import { SlashMenu } from "./SlashMenu";
import { ComposerToolbar } from "./ComposerToolbar";
import { usePromptComposer } from "./usePromptComposer";
import type { Ask } from "../../stores/agentEvents";
import "./composer.css";
import { Icon } from "../../icons/Icon";

export interface PromptComposerProps {
  composerKey: string;
  onSend(record: SendRecord): void;
  backends: Backend[];
  locked?: AgentChoice | null;
  running?: boolean;
  onStop?: () => void;
  placeholder?: string;
  initialPrompt?: string;
  // Where the composer's menus open: above it (the agent panel) or below (Home).
  placement?: "above" | "below";
  // The layer the canvas has selected, followed whenever its id changes.
  layer?: LayerRef | null;
  selected?: LayerRef[];
  ask?: Ask | null;
  onSettleAsk?: (key: string) => void;
  autoApprove?: boolean;
  onAutoApprove?: (on: boolean) => void;
  home?: boolean;
  onClear?: () => void;
  onCompact?: () => void;
}

const acceptFiles = "image/*,.md,.markdown,.txt,.csv,.json,.svg";

export function PromptComposer(props: PromptComposerProps) {
  const { composerKey, backends, locked = null, placement = "above" } = props;
  const home = props.home ?? false;
  const c = usePromptComposer(props);
  const { mention, menuOpen } = c;

  return (
    <div className={`composer ${placement}`} data-testid="prompt-composer" ref={c.box}>
      {!locked && usable(backends).length === 0 ? (
        <div className="composer-no-agent" role="status">
          <span>No agent program was found on this computer. Install one, or set up Vantle Agent.</span>
          <button className="btn ghost small" onClick={() => useSettingsScreen.getState().open("Agents")}>Open agent settings</button>
        </div>
      ) : null}
      {mention ? (
        <div className="composer-mention">
          <span>The agent works on {mentionLabel(mention)}</span>
          <button className="btn ghost small" aria-label={`Remove ${mentionLabel(mention)} from the prompt`} onClick={() => c.setMention(null)}><Icon name="x" size={14} /></button>
        </div>
      ) : null}
      {c.attachments.length > 0 || c.skills.length > 0 || c.style ? <ComposerChips c={c} /> : null}
      <textarea
        ref={c.field}
        className="composer-field"
        aria-label="Design prompt"
        placeholder={props.placeholder ?? placeholderText(home)}
        value={c.prompt}
        maxLength={maxPrompt}
        onChange={(e) => c.update(e.target.value, e.target.selectionStart)}
        onSelect={(e) => c.readSlash(e.currentTarget.value, e.currentTarget.selectionStart)}
        onKeyDown={c.onKeyDown}
        onPaste={c.onPaste}
        onCompositionStart={() => (c.composing.current = true)}
        onCompositionEnd={() => (c.composing.current = false)}
        rows={3}
        aria-expanded={menuOpen}
        aria-controls={menuOpen ? `${composerKey}-slash` : undefined}
      />
      {menuOpen ? <SlashMenu c={c} id={`${composerKey}-slash`} placement={placement} /> : null}
      {c.error ? <div className="composer-error" role="alert">{c.error}</div> : null}
      <input ref={c.fileInput} type="file" multiple hidden accept={acceptFiles} data-testid="attach-input"
        onChange={(e) => {
          const files = Array.from(e.target.files ?? []);
          e.target.value = "";
          void c.attach(files);
        }} />
      <input ref={c.skillInput} type="file" hidden accept=".md,.markdown,.zip" data-testid="skill-input"
        onChange={async (e) => {
          const f = e.target.files?.[0];
          e.target.value = "";
          if (!f) return;
          await c.installFile(f);
        }} />
      <ComposerToolbar c={c} props={props} />
      {c.picking ? (
        <StylePicker
          styles={c.styles}
          error={c.styleQuery.isError ? messageOf(c.styleQuery.error) : null}
          chosen={c.style?.name ?? null}
          onPick={(s) => {
            c.setStyle(s);
            c.setPicking(false);
            requestAnimationFrame(() => c.field.current?.focus());
          }}
          onClose={() => c.setPicking(false)}
        />
      ) : null}
    </div>
  );
}
