// The Home composer: a project kind and a prompt that create "Untitled" and hand the prompt, as a
// draft, to the new project's agent panel.
import { useState } from "react";
import { useNavigate } from "react-router";
import { useQueryClient } from "@tanstack/react-query";
import { createDocument } from "../daemon/api";
import { keys } from "../daemon/cache";
import { alert } from "../stores/dialogQueue";
import { useWorkspace, type Draft } from "../stores/workspace";
import { useBackends } from "../agents/useAgents";
import { PromptComposer } from "../agents/composer/PromptComposer";
import type { SendRecord } from "../agents/composer/model";
import { defaultKind, kindTitle, projectKinds, withGuide } from "./kinds";

// What the draft keeps of a send: the parallel settings only when they ask for more than one run.
export function draftOf(r: SendRecord, kind: string): Draft {
  const d: Draft = { prompt: withGuide(r.prompt, kind), backend: r.backend, model: r.model };
  if (r.style) d.style = r.style;
  if (r.skills && r.skills.length > 0) d.skills = r.skills;
  if (r.agents > 1 || r.variants > 1) {
    d.agents = r.agents;
    if (r.agentModels) d.agentModels = r.agentModels;
    d.strategy = r.strategy;
    d.variants = r.variants;
    d.mode = r.mode;
  }
  return d;
}

export function HomeComposer() {
  const [kind, setKind] = useState(defaultKind);
  const [attempt, setAttempt] = useState(0);
  const { backends } = useBackends();
  const navigate = useNavigate();
  const qc = useQueryClient();

  const send = async (r: SendRecord) => {
    const draft = draftOf(r, kind);
    try {
      const info = await createDocument("Untitled");
      useWorkspace.getState().setDraft(info.id, draft, r.attachments);
      void qc.invalidateQueries({ queryKey: keys.documentList });
      navigate(`/project/${info.id}`);
    } catch (err) {
      // The composer cleared itself on send; the prompt and files come back for another try.
      useWorkspace.getState().setComposing("home", { prompt: r.prompt, attachments: r.attachments });
      setAttempt((n) => n + 1);
      await alert({ title: "Could not create the project", message: err instanceof Error ? err.message : String(err), kind: "error" });
    }
  };

  return (
    <div className="home-composer">
      <div role="radiogroup" aria-label="Project type" className="home-kinds">
        {projectKinds.map((k) => (
          <button
            key={k.id}
            role="radio"
            aria-checked={kind === k.id}
            className={kind === k.id ? "btn small on" : "btn small"}
            title={kindTitle(k)}
            onClick={() => setKind(k.id)}
          >
            {k.label}
          </button>
        ))}
      </div>
      <PromptComposer key={attempt} composerKey="home" home placement="below" backends={backends} onSend={(r) => void send(r)} />
    </div>
  );
}
