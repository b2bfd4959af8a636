// The row under the field: add to context, parallel agents, design iterations, the model, and
// send or stop. Each setting opens in a popover above or below the composer.
import type { ReactNode } from "react";
import { Popover } from "radix-ui";
import { Iterations, ModelPicker, ParallelAgents, modelLabel } from "./Popovers";
import { agentsLabel as agentsText, backendModelText, iterationsLabel, iterationsText } from "./labels";
import type { ComposerModel, Open } from "./usePromptComposer";
import { hasAgent } from "./model";
import type { PromptComposerProps } from "./PromptComposer";
import { Icon } from "../../icons/Icon";

// Shown on the model button while no agent program is available to pick.
const noAgentLabel = "No agent";

export function ComposerToolbar({ c, props }: { c: ComposerModel; props: PromptComposerProps }) {
  const { backends, locked = null, running = false, onStop, placement = "above" } = props;
  const home = props.home ?? false;
  const { agent, backend, model, agents, variants } = c;
  const refocus = (e: Event) => {
    e.preventDefault();
    c.field.current?.focus();
  };
  const side = placement === "above" ? "top" : "bottom";
  const popover = (name: Exclude<Open, null>, trigger: ReactNode, label: string, body: ReactNode, className = "") => (
    <Popover.Root open={c.open === name} onOpenChange={(o) => c.setOpen(o ? name : null)}>
      <Popover.Trigger asChild>{trigger}</Popover.Trigger>
      <Popover.Portal>
        <Popover.Content className={`menu composer-popover ${className}`} aria-label={label} role="dialog" side={side} align="start" onCloseAutoFocus={refocus}>
          {body}
        </Popover.Content>
      </Popover.Portal>
    </Popover.Root>
  );

  const hasStyles = (c.styles?.length ?? 0) > 0;
  const sendWord = running ? "Queue follow-up" : "Send";
  const showStop = running && c.text === "" && onStop;
  const agentsLabel = agentsText(agents);
  const backendModel = hasAgent(agent) ? backendModelText(backend?.name ?? agent.backend, c.modelName) : noAgentLabel;

  return (
    <div className="composer-toolbar">
      {hasStyles && !c.style ? (
        popover(
          "context",
          <button className="btn ghost small" aria-label="Add to context" title="Add to context"><Icon name="plus" size={14} /></button>,
          "Add to context",
          <>
            <div className="composer-heading">ADD TO CONTEXT</div>
            <button className="menu-item" onClick={() => { c.setOpen(null); c.fileInput.current?.click(); }}>Add image or file</button>
            <button className="menu-item" onClick={() => { c.setOpen(null); c.setPicking(true); }}>Choose a style</button>
          </>,
        )
      ) : (
        <button className="btn ghost small" aria-label="Add attachment" title="Add attachment" onClick={() => c.fileInput.current?.click()}><Icon name="plus" size={14} /></button>
      )}
      {popover(
        "agents",
        <button className="btn ghost small" aria-label={`Parallel agents, ${agentsLabel}`} title={`Parallel agents, ${agentsLabel}`}>
          <Icon name="users" size={14} /> {home ? agentsLabel : agents}
        </button>,
        "Parallel agents settings",
        <ParallelAgents
          backends={backends}
          locked={locked}
          main={agent}
          slots={c.slots}
          agents={agents}
          strategy={c.strategy}
          setAgents={c.setAgents}
          setStrategy={c.setStrategy}
          pickMain={(choice) => c.setChosen(choice)}
          setSlot={c.setSlot}
        />,
      )}
      {popover(
        "iterations",
        <button className="btn ghost small" aria-label={iterationsLabel(variants)} title="Design iterations">
          <Icon name="repeat" size={14} /> {iterationsText(variants, home)}
        </button>,
        "Design iterations settings",
        <Iterations mode={c.mode} variants={variants} setMode={c.setMode} setVariants={c.setVariants} />,
      )}
      {popover(
        "models",
        <button className="btn ghost small composer-model" aria-label={`Choose model, ${backendModel}`} title={model?.textOnly ? `${backendModel} · no images` : backendModel}>
          {hasAgent(agent) ? modelLabel(backends, agent) || backend?.name || agent.backend : noAgentLabel}
        </button>,
        "Model picker",
        <ModelPicker
          backends={backends}
          locked={locked}
          current={agent}
          onPick={(choice) => {
            c.setChosen(choice);
            c.setOpen(null);
          }}
          autoApprove={props.autoApprove}
          onAutoApprove={props.onAutoApprove}
        />,
        "composer-picker",
      )}
      <span className="composer-spacer" />
      {showStop ? (
        <button className="btn small" aria-label="Stop agent" title="Stop agent" onClick={onStop}><Icon name="square" filled size={12} /></button>
      ) : (
        <button
          className="btn primary small"
          aria-label={running ? "Queue follow-up" : "Send prompt"}
          title={`${sendWord} (Enter) · Shift+Enter for a new line`}
          disabled={!c.canSend}
          onClick={c.send}
        >
          <Icon name="arrow-up" size={14} />
        </button>
      )}
    </div>
  );
}
