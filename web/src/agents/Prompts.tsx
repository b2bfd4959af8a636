// The agent's asks inside a turn: permission requests and questions to the user.
import { useState, type FormEvent } from "react";
import type { Item, Question } from "./turns";

export interface Answering {
  // Claude, with automatic approval off: the request may switch it on.
  offerAuto: boolean;
  permission(id: string, decision: "allow" | "deny" | "auto"): Promise<void>;
  question(id: string, body: { answers: Record<string, string> } | { skipped: true }): Promise<void>;
}

type PermissionItem = Extract<Item, { kind: "permission" }>;
type QuestionItem = Extract<Item, { kind: "question" }>;

export function permissionSummary(input: unknown): string {
  if (!input || typeof input !== "object") return "";
  const o = input as Record<string, unknown>;
  for (const k of ["command", "file_path", "url", "path", "pattern", "query"]) {
    const v = o[k];
    if (typeof v === "string" && v.trim() !== "") return v;
  }
  return "";
}

const autoTip =
  "Allows this request and lets Claude approve its later tool calls in this and future conversations. Switch it off from the model picker.";

export function PermissionView({ item, live, answering }: { item: PermissionItem; live: boolean; answering: Answering }) {
  const [busy, setBusy] = useState(false);
  const p = item.permission;
  const summary = permissionSummary(p.input);
  const what = `${p.tool}${summary ? ` ${summary}` : ""}`;
  if (item.status === "pending" && live) {
    const decide = (d: "allow" | "deny" | "auto") => {
      setBusy(true);
      void answering.permission(item.id, d).finally(() => setBusy(false));
    };
    return (
      <div className="agent-permission" role="group" aria-label="Permission request">
        <div className="agent-permission-title">Permission request</div>
        <div>{p.title || p.description || `The agent wants to use ${what}`}</div>
        <div className="agent-permission-actions">
          <button className="btn primary small" disabled={busy} onClick={() => decide("allow")}>Allow</button>
          <button className="btn small" disabled={busy} onClick={() => decide("deny")}>Deny</button>
          {answering.offerAuto ? (
            <button className="btn ghost small" disabled={busy} title={autoTip} onClick={() => decide("auto")}>Switch to Auto</button>
          ) : null}
        </div>
      </div>
    );
  }
  const word = item.status === "allowed" ? "Allowed" : item.status === "denied" ? "Denied" : "Not answered";
  return (
    <div className="agent-permission settled">
      {word} {what}
      {p.auto ? " · switched to auto" : ""}
    </div>
  );
}

interface Choice {
  labels: string[];
  other: boolean;
  otherText: string;
}

export function answerOf(c: Choice | undefined): string {
  if (!c) return "";
  const parts = [...c.labels];
  if (c.other && c.otherText.trim() !== "") parts.push(c.otherText.trim());
  return parts.join(", ");
}

function QuestionFields({ q, choice, onChange, disabled }: { q: Question; choice: Choice; onChange(c: Choice): void; disabled: boolean }) {
  const name = `q-${q.question}`;
  const toggle = (label: string) => {
    if (q.multiSelect) {
      const labels = choice.labels.includes(label) ? choice.labels.filter((l) => l !== label) : [...choice.labels, label];
      onChange({ ...choice, labels });
    } else onChange({ ...choice, labels: [label], other: false });
  };
  const type = q.multiSelect ? "checkbox" : "radio";
  return (
    <fieldset className="agent-question" disabled={disabled}>
      {q.header ? <legend className="agent-question-header">{q.header}</legend> : null}
      <div className="agent-question-text">{q.question}</div>
      {q.options.map((o) => (
        <label key={o.label} className="agent-option">
          <input type={type} name={name} checked={choice.labels.includes(o.label)} onChange={() => toggle(o.label)} />
          <span>
            <span className="agent-option-label">{o.label}</span>
            {o.description ? <span className="muted"> {o.description}</span> : null}
            {o.preview ? <pre className="agent-option-preview">{o.preview}</pre> : null}
          </span>
        </label>
      ))}
      <label className="agent-option">
        <input
          type={type}
          name={name}
          checked={choice.other}
          onChange={() =>
            q.multiSelect ? onChange({ ...choice, other: !choice.other }) : onChange({ ...choice, labels: [], other: true })
          }
        />
        <span>Other</span>
      </label>
      <input
        className="field"
        placeholder="Type your answer"
        aria-label={`Other answer to: ${q.question}`}
        value={choice.otherText}
        onChange={(e) => onChange({ ...choice, otherText: e.target.value, other: true, labels: q.multiSelect ? choice.labels : [] })}
      />
    </fieldset>
  );
}

export function QuestionForm({ item, live, answering }: { item: QuestionItem; live: boolean; answering: Answering }) {
  const [choices, setChoices] = useState<Record<string, Choice>>({});
  const [busy, setBusy] = useState(false);
  const several = item.questions.length > 1;
  if (item.status !== "pending" || !live) {
    const word = item.status === "answered" ? "Answered" : item.status === "skipped" ? "Skipped" : "Not answered";
    return (
      <div className="agent-question settled">
        <div>{word}</div>
        {item.status === "answered" ? (
          <dl>
            {item.questions.map((q) => (
              <div key={q.question}><dt>{q.question}</dt><dd>{item.answers[q.question] || "No answer"}</dd></div>
            ))}
          </dl>
        ) : null}
      </div>
    );
  }
  const choiceOf = (q: Question): Choice => choices[q.question] ?? { labels: [], other: false, otherText: "" };
  const ready = item.questions.every((q) => answerOf(choiceOf(q)) !== "");
  const send = (body: { answers: Record<string, string> } | { skipped: true }) => {
    setBusy(true);
    void answering.question(item.id, body).finally(() => setBusy(false));
  };
  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (!ready || busy) return;
    const answers: Record<string, string> = {};
    for (const q of item.questions) answers[q.question] = answerOf(choiceOf(q));
    send({ answers });
  };
  return (
    <form className="agent-questions" aria-label={several ? "Questions from the agent" : "Question from the agent"} onSubmit={submit}>
      <div className="agent-questions-title">{several ? "The agent has questions" : "The agent has a question"}</div>
      {item.questions.map((q) => (
        <QuestionFields key={q.question} q={q} choice={choiceOf(q)} disabled={busy}
          onChange={(c) => setChoices((all) => ({ ...all, [q.question]: c }))} />
      ))}
      <div className="agent-questions-actions">
        <button type="submit" className="btn primary small" disabled={!ready || busy}>Submit</button>
        <button type="button" className="btn ghost small" disabled={busy} onClick={() => send({ skipped: true })}>Skip</button>
      </div>
    </form>
  );
}
