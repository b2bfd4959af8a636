// The prompt box: the text, attachments, invoked skills, a style, parallel agents, iterations, the
// backend and model, and send or stop. It hands one send record to its owner.
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type ClipboardEvent, type KeyboardEvent, type ReactNode } from "react";
import { Popover } from "radix-ui";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useWorkspace } from "../stores/workspace";
import type { Backend } from "../agents/model";
import { addSkill, listSkills, listStyles } from "../daemon/api";
import { fresh, keys } from "../daemon/cache";
import type { SkillEntry } from "../daemon/types";
import { inDesktop, loadDesktop } from "../desktop/bridge";
import { filePayload, fromFile } from "../settings/skillPayload";
import { useSettingsScreen } from "../settings/openSettings";
import { maxPrompt, mentionLabel, resolveAgent, usable, slotChoices, withAsk, type AgentChoice, type LayerRef, type Mode, type SendRecord, type Strategy } from "./model";
import { appended, isImage, isSvg, pastedFiles, prepare, sizeText } from "./attachments";
import { addSkillLabel, canPick, commandText, maxSkills, slashItems, slashQuery, tooManySkills, withoutQuery, wrap, type CommandName, type SlashItem, type SlashQuery } from "./slash";
import { previewUrl, visibleStyles, type Style } from "./styles";
import { Iterations, ModelPicker, ParallelAgents, modelLabel } from "./Popovers";
import { StylePicker } from "./StylePicker";
import type { Ask } from "../stores/agentEvents";
import "./composer.css";
import { Icon } from "../icons/Icon";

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

type Open = "context" | "agents" | "iterations" | "models" | null;

const messageOf = (err: unknown) => (err instanceof Error ? err.message : String(err));
const acceptFiles = "image/*,.md,.markdown,.txt,.csv,.json,.svg";

// The caret's horizontal offset inside the field, measured on a copy of its text.
function caretLeft(field: HTMLTextAreaElement, caret: number): number {
  const mirror = document.createElement("div");
  const cs = getComputedStyle(field);
  for (const p of ["font", "letterSpacing", "padding", "border", "boxSizing", "whiteSpace", "wordWrap", "lineHeight"] as const) {
    (mirror.style as unknown as Record<string, string>)[p] = cs[p];
  }
  mirror.style.position = "absolute";
  mirror.style.visibility = "hidden";
  mirror.style.whiteSpace = "pre-wrap";
  mirror.style.width = `${field.clientWidth}px`;
  mirror.textContent = field.value.slice(0, caret);
  const mark = document.createElement("span");
  mark.textContent = "\u200b";
  mirror.appendChild(mark);
  document.body.appendChild(mirror);
  const left = mark.offsetLeft;
  mirror.remove();
  return left;
}

export function PromptComposer(props: PromptComposerProps) {
  const { composerKey, backends, locked = null, running = false, onStop, placement = "above" } = props;
  const home = props.home ?? false;
  const qc = useQueryClient();
  const stored = useWorkspace.getState().composing[composerKey];
  const [prompt, setPrompt] = useState(stored?.prompt ?? props.initialPrompt ?? "");
  const [attachments, setAttachments] = useState<File[]>(stored?.attachments ?? []);
  const [chosen, setChosen] = useState<AgentChoice | null>(null);
  const [slots, setSlots] = useState<(AgentChoice | null)[]>([]);
  const [agents, setAgents] = useState(1);
  const [strategy, setStrategy] = useState<Strategy>("Side by Side");
  const [mode, setMode] = useState<Mode>("Layout");
  const [variants, setVariants] = useState(1);
  const [style, setStyle] = useState<Style | null>(null);
  const [skills, setSkills] = useState<SkillEntry[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [preparing, setPreparing] = useState(0);
  const [slash, setSlash] = useState<SlashQuery | null>(null);
  const [highlight, setHighlight] = useState(0);
  const [open, setOpen] = useState<Open>(null);
  const [picking, setPicking] = useState(false);
  const [menuLeft, setMenuLeft] = useState(0);
  const lastAgent = useWorkspace((s) => s.lastAgent);
  const [mention, setMention] = useState<LayerRef | null>(props.layer ?? null);
  const field = useRef<HTMLTextAreaElement>(null);
  const box = useRef<HTMLDivElement>(null);
  const fileInput = useRef<HTMLInputElement>(null);
  const skillInput = useRef<HTMLInputElement>(null);
  const composing = useRef(false);
  const current = useRef({ prompt, attachments });
  current.current = { prompt, attachments };

  const agent = useMemo(() => resolveAgent(backends, chosen, lastAgent, locked), [backends, chosen, lastAgent, locked]);
  const backend = backends.find((b) => b.id === agent.backend);
  const model = backend?.models.find((m) => m.id === agent.model);
  const modelName = model?.name ?? agent.model;

  const styleQuery = useQuery({ queryKey: keys.styles, queryFn: ({ signal }) => listStyles(signal), staleTime: fresh.styles });
  const styles = useMemo(() => (styleQuery.data ? visibleStyles(styleQuery.data.styles) : null), [styleQuery.data]);

  const commands: CommandName[] = [];
  if (props.onClear) commands.push("clear");
  if (props.onCompact) commands.push("compact");
  const menuOpen = slash !== null;
  const skillQuery = useQuery({ queryKey: keys.skills, queryFn: ({ signal }) => listSkills(signal), staleTime: fresh.skills, enabled: menuOpen });
  const installed = skillQuery.data?.skills ?? [];
  const items: SlashItem[] = slash ? slashItems(slash.query, commands, installed, skills.map((s) => s.id)) : [];

  // The mention follows the canvas selection each time the selected layer changes.
  // A layer selected as soon as it is made is found in the tree only once the tree reloads: its
  // name then replaces the bare mention.
  const layerId = props.layer?.id ?? null;
  const layerName = props.layer?.name ?? "";
  useEffect(() => {
    setMention(props.layer ?? null);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [layerId, layerName]);

  const store = (p: string, files: File[]) => useWorkspace.getState().setComposing(composerKey, { prompt: p, attachments: files });

  const readSlash = (text: string, caret: number | null) => {
    const q = caret === null ? null : slashQuery(text, caret);
    setSlash((old) => {
      if (!q) return null;
      if (!old || old.query !== q.query || old.start !== q.start) setHighlight(0);
      return q;
    });
    if (q && field.current && box.current) {
      const width = Math.min(340, box.current.clientWidth);
      const x = caretLeft(field.current, q.start) + field.current.offsetLeft;
      setMenuLeft(Math.max(0, Math.min(x, box.current.clientWidth - width)));
    }
  };

  const update = (text: string, caret: number | null = null) => {
    const next = text.slice(0, maxPrompt);
    setPrompt(next);
    store(next, current.current.attachments);
    readSlash(next, caret);
  };

  // Object addresses for the thumbnails, revoked once their file is gone.
  const urls = useRef(new Map<File, string>());
  const urlOf = (f: File) => {
    let u = urls.current.get(f);
    if (!u) {
      u = URL.createObjectURL(f);
      urls.current.set(f, u);
    }
    return u;
  };
  useEffect(() => {
    for (const [f, u] of urls.current) {
      if (!attachments.includes(f)) {
        URL.revokeObjectURL(u);
        urls.current.delete(f);
      }
    }
  }, [attachments]);
  useEffect(() => () => {
    for (const u of urls.current.values()) URL.revokeObjectURL(u);
    urls.current.clear();
  }, []);

  const setFiles = (files: File[]) => {
    setAttachments(files);
    store(current.current.prompt, files);
  };

  const attach = async (files: File[]) => {
    if (files.length === 0) return;
    setPreparing((n) => n + 1);
    const ready: File[] = [];
    let failed: string | null = null;
    for (const f of files) {
      try {
        ready.push(await prepare(f));
      } catch (err) {
        failed = messageOf(err);
      }
    }
    setPreparing((n) => n - 1);
    if (ready.length > 0) {
      const next = appended(current.current.attachments, ready);
      current.current = { ...current.current, attachments: next };
      setFiles(next);
      setError(null);
    }
    if (failed) setError(failed);
  };

  const onPaste = (e: ClipboardEvent<HTMLTextAreaElement>) => {
    const files = Array.from(e.clipboardData.files);
    const text = e.clipboardData.getData("text/plain");
    const picked = pastedFiles(files, text, current.current.attachments.length);
    if (picked.length === 0) return;
    e.preventDefault();
    void attach(picked);
  };

  // A queued ask joins the prompt once, and is settled as soon as it is taken.
  const ask = props.ask ?? null;
  const taken = useRef<string | null>(null);
  useEffect(() => {
    if (!ask || taken.current === ask.key) return;
    taken.current = ask.key;
    const next = withAsk(current.current.prompt, ask.prompt).slice(0, maxPrompt);
    setPrompt(next);
    store(next, current.current.attachments);
    field.current?.focus();
    props.onSettleAsk?.(ask.key);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [ask?.key]);

  const chooseSkill = (s: SkillEntry) => {
    setSkills((list) => {
      if (list.some((x) => x.id === s.id)) return list;
      if (list.length >= maxSkills) {
        setError(tooManySkills);
        return list;
      }
      setError(null);
      return [...list, s];
    });
  };

  const install = async (payload: unknown) => {
    try {
      const entry = await addSkill(payload);
      void qc.invalidateQueries({ queryKey: keys.skills });
      chooseSkill(entry);
    } catch (err) {
      setError(messageOf(err));
    }
  };

  const addSkillFromFiles = async () => {
    if (!inDesktop()) {
      skillInput.current?.click();
      return;
    }
    try {
      const path = await (await loadDesktop())?.pickSkill(false);
      if (path) await install({ path });
    } catch (err) {
      setError(messageOf(err));
    }
  };

  // After a pick the caret goes where the "/" was, before any further key reaches the field.
  const caretTo = useRef<number | null>(null);
  useLayoutEffect(() => {
    if (caretTo.current === null || !field.current) return;
    field.current.setSelectionRange(caretTo.current, caretTo.current);
    caretTo.current = null;
  }, [prompt]);

  const pick = (item: SlashItem) => {
    if (!slash) return;
    const { text, caret } = withoutQuery(prompt, slash);
    setPrompt(text);
    store(text, current.current.attachments);
    setSlash(null);
    caretTo.current = caret;
    if (item.kind === "skill") chooseSkill(item.skill);
    else if (item.kind === "command") (item.name === "clear" ? props.onClear : props.onCompact)?.();
    else void addSkillFromFiles();
  };

  const text = prompt.trim();
  const canSend = (text !== "" || skills.length > 0) && preparing === 0;
  const send = () => {
    if (!canSend) return;
    useWorkspace.getState().setLastAgent({ backend: agent.backend, model: agent.model });
    const record: SendRecord = {
      prompt: text,
      agents,
      strategy,
      mode,
      variants,
      backend: agent.backend,
      model: agent.model,
      attachments,
      layer: mention,
      selected: props.selected ?? [],
    };
    const perSlot = slotChoices(agents, slots);
    if (perSlot) record.agentModels = perSlot;
    if (style) record.style = style.name;
    if (skills.length > 0) record.skills = skills.map((s) => s.id);
    props.onSend(record);
    setPrompt("");
    setAttachments([]);
    current.current = { prompt: "", attachments: [] };
    setOpen(null);
    setMention(null);
    setSkills([]);
    setSlash(null);
    store("", []);
  };

  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (slash) {
      if (e.key === "ArrowDown" || e.key === "ArrowUp") {
        e.preventDefault();
        setHighlight((h) => wrap(h + (e.key === "ArrowDown" ? 1 : -1), items.length));
        return;
      }
      if ((e.key === "Enter" && !e.shiftKey) || e.key === "Tab") {
        if (canPick(slash.query, items) && !composing.current && !e.nativeEvent.isComposing) {
          e.preventDefault();
          pick(items[wrap(highlight, items.length)]);
          return;
        }
      }
      if (e.key === "Escape") {
        e.preventDefault();
        setSlash(null);
        return;
      }
    }
    if (e.key === "Enter" && !e.shiftKey && !composing.current && !e.nativeEvent.isComposing) {
      e.preventDefault();
      send();
    }
  };

  const closeTo = (next: Open) => setOpen(next);
  const refocus = (e: Event) => {
    e.preventDefault();
    field.current?.focus();
  };
  const side = placement === "above" ? "top" : "bottom";
  const popover = (name: Exclude<Open, null>, trigger: ReactNode, label: string, body: ReactNode, className = "") => (
    <Popover.Root open={open === name} onOpenChange={(o) => closeTo(o ? name : null)}>
      <Popover.Trigger asChild>{trigger}</Popover.Trigger>
      <Popover.Portal>
        <Popover.Content className={`menu composer-popover ${className}`} aria-label={label} role="dialog" side={side} align="start" onCloseAutoFocus={refocus}>
          {body}
        </Popover.Content>
      </Popover.Portal>
    </Popover.Root>
  );

  const hasStyles = (styles?.length ?? 0) > 0;
  const sendWord = running ? "Queue follow-up" : "Send";
  const showStop = running && text === "" && onStop;
  const agentsLabel = agents === 1 ? "1 agent" : `${agents} agents`;
  const iterationsText = home ? (variants === 1 ? "No variants" : `${variants} variants`) : variants === 1 ? "Off" : String(variants);
  const backendModel = `${backend?.name ?? agent.backend}${modelName ? ` · ${modelName}` : ""}`;

  let skillsNote: string | null = null;
  if (!items.some((i) => i.kind === "skill")) {
    skillsNote = skillQuery.isPending ? "Loading skills…" : installed.length === 0 ? "No skills installed yet" : "No matching skills";
  }

  return (
    <div className={`composer ${placement}`} data-testid="prompt-composer" ref={box}>
      {!locked && backends.length > 0 && usable(backends).length === 0 ? (
        <div className="composer-no-agent" role="status">
          <span>No agent program was found on this computer. Install one, or set up Vantle Agent.</span>
          <button className="btn ghost small" onClick={() => useSettingsScreen.getState().open("Agents")}>Open agent settings</button>
        </div>
      ) : null}
      {mention ? (
        <div className="composer-mention">
          <span>The agent works on {mentionLabel(mention)}</span>
          <button className="btn ghost small" aria-label={`Remove ${mentionLabel(mention)} from the prompt`} onClick={() => setMention(null)}><Icon name="x" size={14} /></button>
        </div>
      ) : null}
      {attachments.length > 0 || skills.length > 0 || style ? (
        <div className="composer-chips">
          {style ? (
            <span className="composer-chip">
              <button className="composer-chip-main" title={`The agent designs in ${style.name}. Click to change.`} onClick={() => setPicking(true)}>
                {previewUrl(style.name) ? <img className="composer-chip-thumb" src={previewUrl(style.name)!} alt="" /> : <Icon name="palette" size={14} />}
                <span>{style.name}</span>
              </button>
              <button className="composer-chip-x" aria-label={`Remove the style ${style.name}`} onClick={() => setStyle(null)}><Icon name="x" size={14} /></button>
            </span>
          ) : null}
          {skills.map((s) => (
            <span key={s.id} className="composer-chip" title={`The agent follows ${s.name} for this prompt${s.description ? `: ${s.description}` : ""}`}>
              <span>/{s.name}</span>
              <button className="composer-chip-x" aria-label={`Remove the skill ${s.name}`} onClick={() => setSkills((l) => l.filter((x) => x.id !== s.id))}><Icon name="x" size={14} /></button>
            </span>
          ))}
          {attachments.map((f, i) => (
            <span key={`${f.name}-${i}`} className="composer-chip" data-testid="attachment-chip">
              {isImage(f) || isSvg(f) ? (
                <img className="composer-chip-thumb" src={urlOf(f)} alt={f.name} title={f.name} />
              ) : (
                <span>
                  {f.name} <span className="muted">{sizeText(f.size)}</span>
                </span>
              )}
              <button className="composer-chip-x" aria-label={`Remove ${f.name}`} onClick={() => setFiles(attachments.filter((x) => x !== f))}><Icon name="x" size={14} /></button>
            </span>
          ))}
        </div>
      ) : null}
      <textarea
        ref={field}
        className="composer-field"
        aria-label="Design prompt"
        placeholder={props.placeholder ?? (home ? "Describe your next big idea… Type / for skills" : "Design anything… Type / for skills and commands")}
        value={prompt}
        maxLength={maxPrompt}
        onChange={(e) => update(e.target.value, e.target.selectionStart)}
        onSelect={(e) => readSlash(e.currentTarget.value, e.currentTarget.selectionStart)}
        onKeyDown={onKeyDown}
        onPaste={onPaste}
        onCompositionStart={() => (composing.current = true)}
        onCompositionEnd={() => (composing.current = false)}
        rows={3}
        aria-expanded={menuOpen}
        aria-controls={menuOpen ? `${composerKey}-slash` : undefined}
      />
      {menuOpen ? (
        <div
          id={`${composerKey}-slash`}
          role="listbox"
          aria-label="Commands and skills"
          className={`menu composer-slash ${placement}`}
          style={{ left: menuLeft }}
          onMouseDown={(e) => e.preventDefault()}
        >
          {items.map((item, i) => {
            const on = i === wrap(highlight, items.length);
            const [title, desc] =
              item.kind === "command" ? [`/${item.name}`, commandText[item.name]] : item.kind === "skill" ? [`/${item.skill.name}`, item.skill.description ?? ""] : [addSkillLabel, ""];
            return (
              <div key={item.kind === "skill" ? item.skill.id : item.kind === "command" ? item.name : "add"}>
                {item.kind === "add" && skillsNote ? <div className="muted composer-note">{skillsNote}</div> : null}
                <div role="option" aria-selected={on} className={on ? "menu-item on" : "menu-item"} onMouseEnter={() => setHighlight(i)} onClick={() => pick(item)}>
                  <span className="composer-option-name">{title}</span>
                  {desc ? <span className="muted composer-option-desc">{desc}</span> : null}
                </div>
              </div>
            );
          })}
        </div>
      ) : null}
      {error ? <div className="composer-error" role="alert">{error}</div> : null}
      <input ref={fileInput} type="file" multiple hidden accept={acceptFiles} data-testid="attach-input"
        onChange={(e) => {
          const files = Array.from(e.target.files ?? []);
          e.target.value = "";
          void attach(files);
        }} />
      <input ref={skillInput} type="file" hidden accept=".md,.markdown,.zip" data-testid="skill-input"
        onChange={async (e) => {
          const f = e.target.files?.[0];
          e.target.value = "";
          if (!f) return;
          try {
            await install(await filePayload(fromFile(f)));
          } catch (err) {
            setError(messageOf(err));
          }
        }} />
      <div className="composer-toolbar">
        {hasStyles && !style ? (
          popover(
            "context",
            <button className="btn ghost small" aria-label="Add to context" title="Add to context"><Icon name="plus" size={14} /></button>,
            "Add to context",
            <>
              <div className="composer-heading">ADD TO CONTEXT</div>
              <button className="menu-item" onClick={() => { setOpen(null); fileInput.current?.click(); }}>Add image or file</button>
              <button className="menu-item" onClick={() => { setOpen(null); setPicking(true); }}>Choose a style</button>
            </>,
          )
        ) : (
          <button className="btn ghost small" aria-label="Add attachment" title="Add attachment" onClick={() => fileInput.current?.click()}><Icon name="plus" size={14} /></button>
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
            slots={slots}
            agents={agents}
            strategy={strategy}
            setAgents={setAgents}
            setStrategy={setStrategy}
            pickMain={(c) => setChosen(c)}
            setSlot={(i, c) => setSlots((l) => { const n = l.slice(); n[i] = c; return n; })}
          />,
        )}
        {popover(
          "iterations",
          <button className="btn ghost small" aria-label={`Design iterations, ${variants === 1 ? "no variants" : `${variants} variants`}`} title="Design iterations">
            <Icon name="repeat" size={14} /> {iterationsText}
          </button>,
          "Design iterations settings",
          <Iterations mode={mode} variants={variants} setMode={setMode} setVariants={setVariants} />,
        )}
        {popover(
          "models",
          <button className="btn ghost small composer-model" aria-label={`Choose model, ${backendModel}`} title={model?.textOnly ? `${backendModel} · no images` : backendModel}>
            {modelLabel(backends, agent) || backend?.name || agent.backend}
          </button>,
          "Model picker",
          <ModelPicker
            backends={backends}
            locked={locked}
            current={agent}
            onPick={(c) => {
              setChosen(c);
              setOpen(null);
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
            disabled={!canSend}
            onClick={send}
          >
            <Icon name="arrow-up" size={14} />
          </button>
        )}
      </div>
      {picking ? (
        <StylePicker
          styles={styles}
          error={styleQuery.isError ? messageOf(styleQuery.error) : null}
          chosen={style?.name ?? null}
          onPick={(s) => {
            setStyle(s);
            setPicking(false);
            requestAnimationFrame(() => field.current?.focus());
          }}
          onClose={() => setPicking(false)}
        />
      ) : null}
    </div>
  );
}
