// "Skills": install from a file or folder, the installed list with removal, and the command lines.
import { useRef, useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { addSkill, listSkills, removeSkill } from "../daemon/api";
import { fresh, keys } from "../daemon/cache";
import type { SkillEntry } from "../daemon/types";
import { filePayload, folderPayload, fromFile, PayloadError, removalName, type SkillPayload } from "./skillPayload";
import { messageOf } from "./useSettings";
import { CopyField, Section } from "./widgets";
import { inDesktop, loadDesktop } from "../desktop/bridge";

// Inside the desktop program the daemon reads the picked file or folder itself.
type InstallPayload = SkillPayload | { path: string; replace?: boolean };

// How a shell runs the daemon's skills command.
const program = "vantle-daemon";

type Install =
  | { state: "idle" }
  | { state: "busy" }
  | { state: "done"; message: string }
  | { state: "failed"; message: string; retry?: InstallPayload };

function SkillItem({ skill, onRemoved }: { skill: SkillEntry; onRemoved(): void }) {
  const [asking, setAsking] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const builtIn = skill.source === "builtin";
  return (
    <li className="skill-item" aria-label={`/${skill.name}`}>
      <div className="settings-row-text">
        <strong>/{skill.name}</strong>
        {skill.description ? <span className="muted settings-note">{skill.description}</span> : null}
        <span className="muted settings-note">{builtIn ? "Built in" : skill.dir}</span>
        {error ? (
          <span className="test-result failed" role="alert">
            {error}
          </span>
        ) : null}
      </div>
      {!builtIn ? (
        asking ? (
          <div className="key-buttons">
            <button type="button" className="btn" onClick={() => setAsking(false)}>
              Keep
            </button>
            <button
              type="button"
              className="btn danger"
              onClick={async () => {
                setAsking(false);
                try {
                  await removeSkill(removalName(skill));
                  setError(null);
                  onRemoved();
                } catch (err) {
                  setError(messageOf(err));
                }
              }}
            >
              Remove
            </button>
          </div>
        ) : (
          <button type="button" className="btn" onClick={() => setAsking(true)}>
            Remove {skill.name}
          </button>
        )
      ) : null}
    </li>
  );
}

export function SkillsPage() {
  const qc = useQueryClient();
  const skills = useQuery({
    queryKey: keys.skills,
    queryFn: ({ signal }) => listSkills(signal),
    staleTime: fresh.skills,
    refetchOnMount: "always",
  });
  const [install, setInstall] = useState<Install>({ state: "idle" });
  const fileInput = useRef<HTMLInputElement>(null);
  const folderInput = useRef<HTMLInputElement>(null);

  const refresh = () => void qc.invalidateQueries({ queryKey: keys.skills });

  const post = async (payload: InstallPayload) => {
    setInstall({ state: "busy" });
    try {
      const entry = await addSkill(payload);
      setInstall({ state: "done", message: `Installed ${entry.name}. Type /${entry.name} in the composer to use it.` });
      refresh();
    } catch (err) {
      const message = messageOf(err);
      setInstall({ state: "failed", message, retry: message.includes("already exists") ? payload : undefined });
    }
  };

  // Inside the desktop shell the two buttons ask the shell's pick_skill for a path and install
  // {path}; a browser builds the payload from the chosen files.
  const picked = async (files: FileList | null, folder: boolean) => {
    if (!files || files.length === 0) return;
    const list = Array.from(files).map(fromFile);
    let payload: SkillPayload;
    try {
      payload = folder ? await folderPayload(list) : await filePayload(list[0]);
    } catch (err) {
      setInstall({ state: "failed", message: err instanceof PayloadError ? err.message : messageOf(err) });
      return;
    }
    await post(payload);
  };

  // Inside the desktop program: the program's own chooser, then install {path}; a cancel does
  // nothing. In a browser: the page's file or folder chooser.
  const choose = async (folder: boolean) => {
    if (!inDesktop()) {
      (folder ? folderInput : fileInput).current?.click();
      return;
    }
    let path: string | null | undefined;
    try {
      path = await (await loadDesktop())?.pickSkill(folder);
    } catch (err) {
      setInstall({ state: "failed", message: messageOf(err) });
      return;
    }
    if (path) await post({ path });
  };

  let list;
  if (skills.isError) list = <div className="alert" role="alert">Could not list the skills: {skills.error.message}</div>;
  else if (!skills.data) list = <p className="muted">Loading skills…</p>;
  else if (!skills.data.skills?.length)
    list = <p className="muted">No skills yet. Add a SKILL.md, a skill folder or a .zip, or install one from the command line below.</p>;
  else
    list = (
      <ul className="skill-list" aria-label="Skills">
        {skills.data.skills.map((s) => (
          <SkillItem key={s.id || s.name} skill={s} onRemoved={refresh} />
        ))}
      </ul>
    );

  return (
    <>
      <p className="muted">
        A skill teaches the agent a way of working: a brand voice, a review checklist, a layout method. Type / in the composer to use one for a
        prompt.
      </p>
      <Section title="Installed">
        <div className="key-buttons">
          <button type="button" className="btn" disabled={install.state === "busy"} onClick={() => void choose(false)}>
            SKILL.md or .zip
          </button>
          <button type="button" className="btn" disabled={install.state === "busy"} onClick={() => void choose(true)}>
            Folder
          </button>
          <input
            ref={fileInput}
            type="file"
            hidden
            accept=".md,.markdown,.zip"
            aria-label="Install a skill file"
            onChange={(e) => {
              void picked(e.currentTarget.files, false);
              e.currentTarget.value = "";
            }}
          />
          <input
            ref={folderInput}
            type="file"
            hidden
            multiple
            aria-label="Install a skill folder"
            {...{ webkitdirectory: "" }}
            onChange={(e) => {
              void picked(e.currentTarget.files, true);
              e.currentTarget.value = "";
            }}
          />
        </div>
        <div role="status" className="install-status">
          {install.state === "busy" ? <span className="muted">Installing…</span> : null}
          {install.state === "done" ? <span className="test-result ok">{install.message}</span> : null}
          {install.state === "failed" ? (
            <span className="test-result failed">
              {install.message}
              {install.retry ? (
                <button type="button" className="btn" onClick={() => void post({ ...install.retry!, replace: true })}>
                  Replace it
                </button>
              ) : null}
            </span>
          ) : null}
        </div>
        {list}
      </Section>
      <Section title="From the command line">
        <p className="settings-note">Install from GitHub, a git URL, a folder or a .zip</p>
        <p className="muted settings-note">A repository with several skills asks which one with --path.</p>
        <CopyField text={`${program} skills add owner/repo --path skills/name`} label="Copy the install command" />
        <p className="settings-note">List and remove</p>
        <CopyField text={`${program} skills list`} label="Copy the list command" />
      </Section>
    </>
  );
}
