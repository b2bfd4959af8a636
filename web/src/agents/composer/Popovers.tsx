// The composer's three settings popovers' contents: parallel agents with per-slot models, design
// iterations, and the model picker.
import { useState } from "react";
import type { Backend } from "../model";
import { memberColor, slotName } from "../model";
import { maxAgents, maxVariants, modelOptions, textOnlyNote, type AgentChoice, type Mode, type Strategy } from "./model";
import { Icon } from "../../icons/Icon";

const range = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, i) => from + i);

export function modelLabel(backends: Backend[], c: AgentChoice): string {
  const b = backends.find((x) => x.id === c.backend);
  return b?.models.find((m) => m.id === c.model)?.name ?? c.model;
}

// One list of models, per backend, filtered by "<backend name> <model label>".
function ModelList(props: {
  backends: Backend[];
  current: AgentChoice | null;
  search: string;
  onPick(c: AgentChoice): void;
}) {
  const q = props.search.trim().toLowerCase();
  const groups = props.backends
    .map((b) => {
      const options = modelOptions(b);
      const shown = (options.length > 0 ? options : [{ label: b.name, value: "" }]).filter(
        (o) => q === "" || `${b.name} ${o.label}`.toLowerCase().includes(q),
      );
      return { b, shown };
    })
    .filter((g) => g.shown.length > 0);
  if (groups.length === 0) return <div className="muted composer-empty">No models found.</div>;
  return (
    <>
      {groups.map(({ b, shown }) => (
        <div key={b.id} className="composer-backend" role="group" aria-label={b.name}>
          <div className="composer-heading">{b.name.toUpperCase()}</div>
          {!b.available ? (
            <div className="muted composer-note">
              Not available{b.detail ? <span> · {b.detail}</span> : null}
            </div>
          ) : null}
          {shown.map((o) => {
            const on = props.current?.backend === b.id && props.current.model === o.value;
            const info = b.models.find((m) => m.id === o.value);
            return (
              <button key={o.value || b.id} className="menu-item composer-option" disabled={!b.available} aria-pressed={on} onClick={() => props.onPick({ backend: b.id, model: o.value })}>
                <span className="composer-option-name">{o.label}</span>
                {o.description ? <span className="muted composer-option-desc">{o.description}</span> : null}
                {o.textOnly ? <span className="composer-tag" title={textOnlyNote(info?.definedIn)}>No images</span> : null}
                {on ? <Icon name="check" size={14} /> : null}
              </button>
            );
          })}
        </div>
      ))}
    </>
  );
}

export function ModelPicker(props: {
  backends: Backend[];
  locked: AgentChoice | null;
  current: AgentChoice;
  onPick(c: AgentChoice): void;
  autoApprove?: boolean;
  onAutoApprove?: (on: boolean) => void;
}) {
  const [search, setSearch] = useState("");
  const listed = props.locked ? props.backends.filter((b) => b.id === props.locked!.backend) : props.backends;
  const footer = props.locked
    ? "Follow-ups continue with this conversation’s agent. Start a new conversation to switch."
    : props.backends.some((b) => b.id === "builtin")
      ? "Agents run with your own sign-in, or your API key for Vantle Agent."
      : "Agents run with your own sign-in.";
  const placeholder = props.locked ? "Search models…" : "Search agents and models…";
  return (
    <>
      <input className="field composer-search" placeholder={placeholder} aria-label={placeholder} value={search} autoFocus onChange={(e) => setSearch(e.target.value)} />
      <div className="composer-scroll">
        <ModelList backends={listed} current={props.current} search={search} onPick={props.onPick} />
      </div>
      {listed.some((b) => b.id === "claude") && props.onAutoApprove ? (
        <label className="composer-auto">
          <input type="checkbox" checked={props.autoApprove ?? false} onChange={(e) => props.onAutoApprove!(e.target.checked)} />
          <span>
            Auto permissions
            <span className="muted composer-option-desc">Claude approves its own tool calls instead of asking you.</span>
          </span>
        </label>
      ) : null}
      <div className="muted composer-footer">{footer}</div>
    </>
  );
}

const explanation = (agents: number, strategy: Strategy) =>
  agents === 1
    ? "One agent works on the prompt."
    : strategy === "Split Work"
      ? "One agent plans the request and hands parts of it to the others as sub-agents."
      : "Each agent designs its own variant in a new frame beside your design.";

export function ParallelAgents(props: {
  backends: Backend[];
  locked: AgentChoice | null;
  main: AgentChoice;
  slots: (AgentChoice | null)[];
  agents: number;
  strategy: Strategy;
  setAgents(n: number): void;
  setStrategy(s: Strategy): void;
  pickMain(c: AgentChoice): void;
  setSlot(i: number, c: AgentChoice | null): void;
}) {
  const [slot, setSlot] = useState<number | null>(null);
  const [search, setSearch] = useState("");
  const usableBackends = props.backends.filter((b) => b.available);
  if (slot !== null) {
    const own = slot > 0 ? props.slots[slot] : null;
    const current = own ?? props.main;
    const listed = slot === 0 && props.locked ? props.backends.filter((b) => b.id === props.locked!.backend) : usableBackends;
    return (
      <div className="composer-slot">
        <button className="btn ghost small" onClick={() => setSlot(null)}><Icon name="chevron-left" size={14} /> Agents</button>
        <div className="composer-heading">Model for {slotName(slot)}{slot === 0 ? " · the main agent" : ""}</div>
        <input className="field composer-search" placeholder="Search models…" aria-label="Search models…" value={search} autoFocus onChange={(e) => setSearch(e.target.value)} />
        <div className="composer-scroll">
          <ModelList
            backends={listed}
            current={current}
            search={search}
            onPick={(c) => {
              if (slot === 0) props.pickMain(c);
              else props.setSlot(slot, c.backend === props.main.backend && c.model === props.main.model ? null : c);
              setSlot(null);
              setSearch("");
            }}
          />
        </div>
        {slot > 0 && own ? (
          <button className="btn small" onClick={() => props.setSlot(slot, null)}>Reset to main model</button>
        ) : null}
      </div>
    );
  }
  return (
    <>
      <div className="composer-heading">PARALLEL AGENTS</div>
      <div className="composer-row" role="group" aria-label="Number of agents">
        {range(1, maxAgents).map((n) => (
          <button key={n} className={props.agents === n ? "btn small on" : "btn small"} aria-pressed={props.agents === n} onClick={() => props.setAgents(n)}>{n}x</button>
        ))}
      </div>
      <div className="composer-row">
        {(
          [
            ["Split Work", "Different tasks, shared context"],
            ["Side by Side", "Same task, different approaches"],
          ] as const
        ).map(([s, d]) => (
          <button key={s} className={props.strategy === s ? "btn small on composer-choice" : "btn small composer-choice"} aria-pressed={props.strategy === s} onClick={() => props.setStrategy(s)}>
            <strong>{s}</strong>
            <span className="muted">{d}</span>
          </button>
        ))}
      </div>
      <p className="muted composer-note">{explanation(props.agents, props.strategy)}</p>
      {props.agents > 1 ? (
        <div role="list" aria-label="Agents" className="composer-slots">
          {range(0, props.agents - 1).map((i) => {
            const c = (i > 0 ? props.slots[i] : null) ?? props.main;
            return (
              <button key={i} role="listitem" className="menu-item composer-slot-row" onClick={() => setSlot(i)}>
                <span className="composer-dot" style={{ background: memberColor(c.backend, i) }} />
                <span>{slotName(i)}</span>
                <span className="muted">{modelLabel(props.backends, c) || c.backend}</span>
                {i === 0 ? <span className="composer-tag">Main</span> : null}
              </button>
            );
          })}
        </div>
      ) : null}
    </>
  );
}

export function Iterations(props: { mode: Mode; variants: number; setMode(m: Mode): void; setVariants(n: number): void }) {
  return (
    <>
      <div className="composer-title">Let it cook</div>
      <p className="muted composer-note">Iterate on your design automatically.</p>
      <div className="composer-heading">ITERATION MODE</div>
      <div className="composer-row">
        {(["Layout", "Style"] as const).map((m) => (
          <button key={m} className={props.mode === m ? "btn small on" : "btn small"} aria-pressed={props.mode === m} onClick={() => props.setMode(m)}>{m}</button>
        ))}
      </div>
      <div className="composer-heading">VARIANTS</div>
      <div className="composer-row">
        {range(1, maxVariants).map((n) => (
          <button key={n} className={props.variants === n ? "btn small on" : "btn small"} aria-pressed={props.variants === n} onClick={() => props.setVariants(n)}>
            {n === 1 ? "Don’t iterate" : n}
          </button>
        ))}
      </div>
      <p className="muted composer-note">Each variant is designed by its own agent in a new frame beside your design. Mention a frame to iterate on it.</p>
    </>
  );
}
