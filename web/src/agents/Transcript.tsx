// One session's turns: the prompt, the agent's items, and how the turn ended.
import { memo, useState, type ReactNode } from "react";
import { Dialog } from "radix-ui";
import { daemonUrl } from "../daemon/connection";
import { agentImagePath } from "../daemon/agents";
import { FormattedText } from "./FormattedText";
import { elapsed, formatDuration, formatTokens, shownTokens } from "./format";
import { isOpen, safeImage, stepsOf, toolLabel, waitsForUser, type Item, type ToolCall, type Turn } from "./turns";
import { PermissionView, QuestionForm, type Answering } from "./Prompts";
import { Icon } from "../icons/Icon";

export function ImageDialog({ title, src, onClose }: { title: string; src: string; onClose(): void }) {
  return (
    <Dialog.Root open onOpenChange={(open) => !open && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="overlay" />
        <Dialog.Content className="dialog wide image-dialog" aria-describedby={undefined}>
          <Dialog.Title>{title}</Dialog.Title>
          <img src={src} alt={title} />
          <Dialog.Close className="btn" aria-label="Close">Close</Dialog.Close>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

// A picture from a tool call, shown only when it is an inline raster image.
function Preview({ src, label, openLabel }: { src: string; label: string; openLabel: string }) {
  const [open, setOpen] = useState(false);
  const safe = safeImage(src);
  if (!safe) return null;
  return (
    <>
      <button className="agent-preview" aria-label={openLabel} title={openLabel} onClick={() => setOpen(true)}>
        <img src={safe} alt="" />
      </button>
      {open ? <ImageDialog title={label} src={safe} onClose={() => setOpen(false)} /> : null}
    </>
  );
}

function inputText(t: ToolCall): string {
  const input = t.input;
  if (input && typeof input === "object" && !Array.isArray(input)) {
    const o = input as Record<string, unknown>;
    if (typeof o.input === "string") return o.input;
    if (typeof o.skill === "string") return o.skill;
    if ((t.kind === "command" || t.kind === "web_search") && t.name) return t.name;
  } else if (typeof input === "string") return input;
  if ((t.kind === "command" || t.kind === "web_search") && t.name) return t.name;
  try {
    return JSON.stringify(input, null, 2) ?? "";
  } catch {
    return "";
  }
}

function Expandable({ summary, children, className }: { summary: ReactNode; children: ReactNode; className?: string }) {
  const [open, setOpen] = useState(false);
  return (
    <div className={className}>
      <button className="agent-expand" aria-expanded={open} onClick={() => setOpen((v) => !v)}>
        {summary}
      </button>
      {open ? <div className="agent-expanded">{children}</div> : null}
    </div>
  );
}

function ToolView({ tool }: { tool: ToolCall }) {
  const label = toolLabel(tool);
  const mark = tool.status === "running" ? <span className="agent-spin" aria-label="Running" /> : tool.status === "failed" ? <span className="agent-failed">Failed</span> : <span className="agent-done" aria-hidden><Icon name="check" size={12} /></span>;
  return (
    <div className="agent-tool" data-status={tool.status}>
      <Expandable summary={<><span>{label}</span> {mark}</>}>
        <pre className="agent-io">{inputText(tool)}</pre>
        {tool.output ? <pre className="agent-io">{tool.output}</pre> : null}
      </Expandable>
      {tool.image ? <Preview src={tool.image} label={label} openLabel="Open design preview" /> : null}
    </div>
  );
}

function GroupView({ label, tools }: { label: string; tools: ToolCall[] }) {
  const latest = [...tools].reverse().find((t) => safeImage(t.image));
  return (
    <div className="agent-step">
      <Expandable summary={<><span>{label}</span>{tools.length > 1 ? <span className="muted"> × {tools.length}</span> : null}</>}>
        {tools.map((t, i) => (
          <div key={i} className="agent-tool">
            <pre className="agent-io">{inputText(t)}</pre>
            {t.output ? <pre className="agent-io">{t.output}</pre> : null}
          </div>
        ))}
      </Expandable>
      {latest ? <Preview src={latest.image} label={label} openLabel="Open the latest design preview" /> : null}
    </div>
  );
}

interface ItemProps {
  item: Item;
  live: boolean;
  last: boolean;
  answering: Answering;
}

function ItemView({ item, live, last, answering }: ItemProps) {
  switch (item.kind) {
    case "text":
      return <FormattedText text={item.text} />;
    case "error":
      return <div className="agent-error" role="alert">{item.text}</div>;
    case "thinking":
      return (
        <Expandable className="agent-thinking" summary={live && last ? "Thinking…" : "Thought"}>
          <FormattedText text={item.text} />
        </Expandable>
      );
    case "plan":
      return (
        <div className="agent-plan">
          <div className="agent-plan-title">Plan</div>
          <ul>{item.todos.map((t, i) => <li key={i} className={t.done ? "done" : undefined}>{t.done ? <s>{t.text}</s> : t.text}</li>)}</ul>
        </div>
      );
    case "tool":
      return <ToolView tool={item.tool} />;
    case "permission":
      return <PermissionView item={item} live={live} answering={answering} />;
    case "question":
      return <QuestionForm item={item} live={live} answering={answering} />;
  }
}

export interface TurnProps {
  turn: Turn;
  sessionId: string;
  label: string;
  answering: Answering;
  canShow: boolean;
  onShow(turn: Turn): void;
}

function UsageDetails({ turn }: { turn: Turn }) {
  const u = turn.usage!;
  const rows: [string, number][] = [
    ["Input tokens", u.inputTokens],
    ["Output tokens", u.outputTokens],
    ["Cache reads", u.cachedInputTokens],
    ["Cache writes", u.cacheWriteTokens],
    ["Model turns", u.turns],
  ];
  return (
    <Expandable className="agent-usage" summary="Usage details">
      <dl>
        {rows.filter(([, n]) => n > 0).map(([k, n]) => (
          <div key={k} className="agent-usage-row"><dt>{k}</dt><dd>{n.toLocaleString("en-US")}</dd></div>
        ))}
      </dl>
    </Expandable>
  );
}

function Footer({ turn, canShow, onShow }: { turn: Turn; canShow: boolean; onShow(): void }) {
  if (isOpen(turn)) return <div className="agent-footer working">{waitsForUser(turn) ? "Waiting for your answer" : "Working…"}</div>;
  const end = turn.end!;
  const took = formatDuration(elapsed(turn.startedAt, end.at));
  const tokens = turn.usage ? ` · ${formatTokens(shownTokens(turn.usage))} tokens` : "";
  const failed = end.status === "failed";
  return (
    <div className="agent-footer">
      {failed ? <div className="agent-error" role="alert">{end.error || "The agent stopped with an error."}</div> : null}
      <div className="agent-footer-line">
        <span>{failed ? `Failed after ${took}` : end.status === "stopped" ? `Stopped after ${took}` : `Finished in ${took}`}{tokens}</span>
        {canShow ? <button className="btn ghost small" onClick={onShow}>Show on canvas</button> : null}
      </div>
      {turn.usage ? <UsageDetails turn={turn} /> : null}
    </div>
  );
}

function PromptBubble({ turn, sessionId }: { turn: Turn; sessionId: string }) {
  const [open, setOpen] = useState<number | null>(null);
  const images = Array.from({ length: turn.images }, (_, n) => daemonUrl(agentImagePath(sessionId, turn.seq, n)));
  return (
    <div className="agent-prompt">
      {images.length > 0 ? (
        <div className="agent-prompt-images">
          {images.map((src, n) => (
            <button key={n} aria-label={`Open image ${n + 1}`} onClick={() => setOpen(n)}><img src={src} alt="" /></button>
          ))}
        </div>
      ) : null}
      {turn.files.length > 0 ? <div className="agent-prompt-files">{turn.files.map((f) => <span key={f} className="chip">{f.split(/[\\/]/).pop()}</span>)}</div> : null}
      {turn.selection ? <div className="agent-prompt-layer">{turn.selection.name || turn.selection.id}</div> : null}
      <div className="agent-prompt-text">{turn.prompt}</div>
      {open !== null ? <ImageDialog title={`Image ${open + 1}`} src={images[open]} onClose={() => setOpen(null)} /> : null}
    </div>
  );
}

export const TurnView = memo(function TurnView({ turn, sessionId, label, answering, canShow, onShow }: TurnProps) {
  const live = isOpen(turn);
  const steps = stepsOf(turn.items);
  return (
    <section className="agent-turn" data-testid="agent-turn">
      <PromptBubble turn={turn} sessionId={sessionId} />
      <div className="agent-turn-head"><strong>Vantle</strong> <span className="muted">{label}</span></div>
      <div className="agent-items">
        {steps.map((s, i) =>
          s.kind === "group" ? (
            <GroupView key={s.key} label={s.label} tools={s.tools} />
          ) : (
            <ItemView key={s.item.key} item={s.item} live={live} last={i === steps.length - 1} answering={answering} />
          ),
        )}
      </div>
      <Footer turn={turn} canShow={canShow} onShow={() => onShow(turn)} />
    </section>
  );
});
