// The prompt box: the text, the mentioned layer, the backend and model, and send or stop.
import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { Popover } from "radix-ui";
import { useWorkspace } from "../stores/workspace";
import type { Backend } from "../agents/model";
import { maxPrompt, modelOptions, resolveAgent, textOnlyNote, usable, withAsk, type AgentChoice, type LayerRef, type SendRecord } from "./model";
import type { Ask } from "../stores/agentEvents";
import "./composer.css";

export interface PromptComposerProps {
  composerKey: string;
  onSend(record: SendRecord): void;
  backends: Backend[];
  locked?: AgentChoice | null;
  running?: boolean;
  onStop?: () => void;
  placeholder?: string;
  initialPrompt?: string;
  // The layer the canvas has selected, followed whenever its id changes.
  layer?: LayerRef | null;
  selected?: LayerRef[];
  ask?: Ask | null;
  onSettleAsk?: (key: string) => void;
  autoApprove?: boolean;
  onAutoApprove?: (on: boolean) => void;
  home?: boolean;
}

const emptyFiles: File[] = [];

export function PromptComposer(props: PromptComposerProps) {
  const { composerKey, backends, locked = null, running = false, onStop } = props;
  const stored = useWorkspace.getState().composing[composerKey];
  const [prompt, setPrompt] = useState(stored?.prompt ?? props.initialPrompt ?? "");
  const attachments = stored?.attachments ?? emptyFiles;
  const [chosen, setChosen] = useState<AgentChoice | null>(null);
  const lastAgent = useWorkspace((s) => s.lastAgent);
  const [mention, setMention] = useState<LayerRef | null>(props.layer ?? null);
  const [pickerOpen, setPickerOpen] = useState(false);
  const field = useRef<HTMLTextAreaElement>(null);
  const composing = useRef(false);

  const agent = useMemo(() => resolveAgent(backends, chosen, lastAgent, locked), [backends, chosen, lastAgent, locked]);
  const backend = backends.find((b) => b.id === agent.backend);
  const model = backend?.models.find((m) => m.id === agent.model);
  const modelName = model?.name ?? agent.model;

  // The mention follows the canvas selection each time the selected layer changes.
  const layerId = props.layer?.id ?? null;
  useEffect(() => {
    setMention(props.layer ?? null);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [layerId]);

  const update = (text: string) => {
    const next = text.slice(0, maxPrompt);
    setPrompt(next);
    useWorkspace.getState().setComposing(composerKey, { prompt: next, attachments });
  };

  // A queued ask joins the prompt once, and is settled as soon as it is taken.
  const ask = props.ask ?? null;
  const taken = useRef<string | null>(null);
  useEffect(() => {
    if (!ask || taken.current === ask.key) return;
    taken.current = ask.key;
    setPrompt((p) => {
      const next = withAsk(p, ask.prompt).slice(0, maxPrompt);
      useWorkspace.getState().setComposing(composerKey, { prompt: next, attachments });
      return next;
    });
    field.current?.focus();
    props.onSettleAsk?.(ask.key);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [ask?.key]);

  const text = prompt.trim();
  const canSend = text !== "";
  const send = () => {
    if (!canSend) return;
    useWorkspace.getState().setLastAgent({ backend: agent.backend, model: agent.model });
    props.onSend({
      prompt: text,
      agents: 1,
      strategy: "Side by Side",
      mode: "Layout",
      variants: 1,
      backend: agent.backend,
      model: agent.model,
      attachments,
      layer: mention,
      selected: props.selected ?? [],
    });
    setPrompt("");
    setMention(null);
    useWorkspace.getState().setComposing(composerKey, { prompt: "", attachments: [] });
  };

  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key === "Enter" && !e.shiftKey && !composing.current && !e.nativeEvent.isComposing) {
      e.preventDefault();
      send();
    }
  };

  const sendWord = running ? "Queue follow-up" : "Send";
  const showStop = running && text === "" && onStop;
  const listed = locked ? backends.filter((b) => b.id === locked.backend) : backends;
  const footer = locked
    ? "Follow-ups continue with this conversation’s agent. Start a new conversation to switch."
    : backends.some((b) => b.id === "builtin")
      ? "Agents run with your own sign-in, or your API key for Vantle Agent."
      : "Agents run with your own sign-in.";

  return (
    <div className="composer" data-testid="prompt-composer">
      {mention ? (
        <div className="composer-mention">
          <span>The agent works on {mention.name || mention.id}</span>
          <button className="btn ghost small" aria-label={`Remove ${mention.name || mention.id} from the prompt`} onClick={() => setMention(null)}>×</button>
        </div>
      ) : null}
      <textarea
        ref={field}
        className="composer-field"
        aria-label="Design prompt"
        placeholder={props.placeholder ?? (props.home ? "Describe your next big idea… Type / for skills" : "Design anything… Type / for skills and commands")}
        value={prompt}
        maxLength={maxPrompt}
        onChange={(e) => update(e.target.value)}
        onKeyDown={onKeyDown}
        onCompositionStart={() => (composing.current = true)}
        onCompositionEnd={() => (composing.current = false)}
        rows={3}
      />
      <div className="composer-toolbar">
        <Popover.Root open={pickerOpen} onOpenChange={setPickerOpen}>
          <Popover.Trigger asChild>
            <button
              className="btn ghost small composer-model"
              aria-label={`Choose model, ${backend?.name ?? agent.backend}${modelName ? ` · ${modelName}` : ""}`}
              title={model?.textOnly ? `${modelName} · no images` : undefined}
            >
              {modelName || backend?.name || agent.backend}
            </button>
          </Popover.Trigger>
          <Popover.Portal>
            <Popover.Content className="menu composer-picker" aria-label="Model picker" side="top" align="start">
              {listed.map((b) => (
                <div key={b.id} className="composer-backend">
                  <div className="composer-backend-name">{b.name.toUpperCase()}</div>
                  {!b.available ? <div className="muted">Not available{b.detail ? ` · ${b.detail}` : ""}</div> : null}
                  {(modelOptions(b).length > 0 ? modelOptions(b) : [{ label: b.name, value: "" }]).map((o) => {
                    const current = agent.backend === b.id && agent.model === o.value;
                    return (
                      <button key={o.value || b.id} className="menu-item" disabled={!b.available || !usable(backends).includes(b)}
                        aria-pressed={current}
                        onClick={() => {
                          setChosen({ backend: b.id, model: o.value });
                          setPickerOpen(false);
                          field.current?.focus();
                        }}>
                        <span>{o.label}</span>
                        {o.description ? <span className="muted"> {o.description}</span> : null}
                        {o.textOnly ? <span className="muted" title={textOnlyNote(b.models.find((m) => m.id === o.value)?.definedIn)}> No images</span> : null}
                        {current ? <span aria-hidden> ✓</span> : null}
                      </button>
                    );
                  })}
                  {b.id === "claude" && props.onAutoApprove ? (
                    <label className="composer-auto" title="Claude approves its own tool calls instead of asking you.">
                      <input type="checkbox" checked={props.autoApprove ?? false} onChange={(e) => props.onAutoApprove!(e.target.checked)} />
                      Auto permissions
                    </label>
                  ) : null}
                </div>
              ))}
              <div className="muted composer-picker-footer">{footer}</div>
            </Popover.Content>
          </Popover.Portal>
        </Popover.Root>
        <span className="composer-spacer" />
        {showStop ? (
          <button className="btn small" aria-label="Stop agent" title="Stop agent" onClick={onStop}>■</button>
        ) : (
          <button
            className="btn primary small"
            aria-label={running ? "Queue follow-up" : "Send prompt"}
            title={`${sendWord} (Enter) · Shift+Enter for a new line`}
            disabled={!canSend}
            onClick={send}
          >
            ↑
          </button>
        )}
      </div>
    </div>
  );
}
