// The settings view, read afresh on every opening, and the one way to change it.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { toast } from "sonner";
import { getSettings, updateSettings } from "../daemon/api";
import { fresh, keys } from "../daemon/cache";
import type { SettingsView } from "../daemon/types";

export function useSettingsView() {
  return useQuery({
    queryKey: keys.settings,
    queryFn: ({ signal }) => getSettings(signal),
    staleTime: fresh.settings,
    refetchOnMount: "always",
  });
}

export const messageOf = (err: unknown) => (err instanceof Error ? err.message : String(err));

export type Save = (changes: Record<string, unknown>) => Promise<boolean>;

// Sends {key: value}; the answer replaces the cached view and the agent backends are read again.
// A failure is an error toast and leaves the previous view in place.
export function useSave(): Save {
  const qc = useQueryClient();
  return async (changes) => {
    try {
      const view = await updateSettings(changes);
      qc.setQueryData<SettingsView>(keys.settings, view);
      void qc.invalidateQueries({ queryKey: keys.backends });
      return true;
    } catch (err) {
      toast.error(messageOf(err));
      return false;
    }
  };
}
