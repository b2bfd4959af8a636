// Invoking skills in the composer: one picked from the "/" menu, or one installed first from a
// SKILL.md or .zip (the desktop program's file dialog, else the hidden file input).
import type { Dispatch, RefObject, SetStateAction } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { addSkill } from "../../daemon/api";
import { keys } from "../../daemon/cache";
import type { SkillEntry } from "../../daemon/types";
import { inDesktop, loadDesktop } from "../../desktop/bridge";
import { filePayload, fromFile } from "../../settings/skillPayload";
import { maxSkills, tooManySkills } from "./slash";
import { messageOf } from "./labels";

export function useSkillInstall(
  setSkills: Dispatch<SetStateAction<SkillEntry[]>>,
  setError: (error: string | null) => void,
  skillInput: RefObject<HTMLInputElement | null>,
) {
  const qc = useQueryClient();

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

  // A skill file chosen in the hidden file input is installed and invoked.
  const installFile = async (f: File) => {
    try {
      await install(await filePayload(fromFile(f)));
    } catch (err) {
      setError(messageOf(err));
    }
  };

  return { chooseSkill, addSkillFromFiles, installFile };
}
