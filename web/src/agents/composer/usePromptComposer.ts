// What the prompt box holds and does: its text, attachments, skills, style and agent settings,
// kept in the workspace per composer; the "/" menu; and the keys, pastes and picks that change them.
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type ClipboardEvent, type KeyboardEvent } from "react";
import { useQuery } from "@tanstack/react-query";
import { useWorkspace } from "../../stores/workspace";
import { listSkills, listStyles } from "../../daemon/api";
import { fresh, keys } from "../../daemon/cache";
import type { SkillEntry } from "../../daemon/types";
import { hasAgent, maxPrompt, resolveAgent, withAsk, type AgentChoice, type LayerRef, type Mode, type Strategy } from "./model";
import { appended, pastedFiles, prepare } from "./attachments";
import { canPick, slashItems, slashQuery, withoutQuery, wrap, type CommandName, type SlashItem, type SlashQuery } from "./slash";
import { visibleStyles, type Style } from "./styles";
import { useObjectUrls } from "./useObjectUrls";
import { useSkillInstall } from "./useSkillInstall";
import { messageOf } from "./labels";
import { caretLeft, menuLeft as menuLeftAt } from "./caret";
import { canSend as sendable, sendRecordOf } from "./send";
import type { PromptComposerProps } from "./PromptComposer";

export type Open = "context" | "agents" | "iterations" | "models" | null;

export function usePromptComposer(props: PromptComposerProps) {
  const { composerKey, backends, locked = null } = props;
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
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the mention follows the layer's id and name, not each new layer object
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
      const x = caretLeft(field.current, q.start) + field.current.offsetLeft;
      setMenuLeft(menuLeftAt(x, box.current.clientWidth));
    }
  };

  const update = (text: string, caret: number | null = null) => {
    const next = text.slice(0, maxPrompt);
    setPrompt(next);
    store(next, current.current.attachments);
    readSlash(next, caret);
  };

  // Object addresses for the thumbnails, revoked once their file is gone.
  const urlOf = useObjectUrls(attachments);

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
    // eslint-disable-next-line react-hooks/exhaustive-deps -- a queued ask is taken once, by its key
  }, [ask?.key]);

  const { chooseSkill, addSkillFromFiles, installFile } = useSkillInstall(setSkills, setError, skillInput);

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
  const canSend = sendable(prompt, skills.length, preparing, hasAgent(agent));
  const send = () => {
    if (!canSend) return;
    useWorkspace.getState().setLastAgent({ backend: agent.backend, model: agent.model });
    props.onSend(
      sendRecordOf({ prompt, agents, strategy, mode, variants, agent, slots, attachments, mention, selected: props.selected ?? [], style, skills }),
    );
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

  const setSlot = (i: number, c: AgentChoice | null) =>
    setSlots((l) => {
      const n = l.slice();
      n[i] = c;
      return n;
    });

  return {
    // the field and the elements the view hands its refs
    field, box, fileInput, skillInput, composing,
    prompt, update, readSlash, onKeyDown, onPaste,
    attachments, setFiles, attach, urlOf,
    mention, setMention,
    style, setStyle, styles, styleQuery, picking, setPicking,
    skills, setSkills, installFile,
    slash, setSlash, menuOpen, items, highlight, setHighlight, menuLeft, pick, skillQuery, installed,
    open, setOpen,
    agent, backend, model, modelName, setChosen,
    agents, setAgents, strategy, setStrategy, slots, setSlot,
    mode, setMode, variants, setVariants,
    error, text, canSend, send,
  };
}

export type ComposerModel = ReturnType<typeof usePromptComposer>;
