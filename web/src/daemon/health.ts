// The daemon's health, read again whenever it goes stale and never retried: Home's footer and the
// About page show whether the daemon answers, and its version.
import { useQuery } from "@tanstack/react-query";
import { getHealth } from "./api";
import { fresh, keys } from "./cache";

export function useHealth() {
  return useQuery({
    queryKey: keys.health,
    queryFn: ({ signal }) => getHealth(signal),
    staleTime: fresh.health,
    refetchInterval: fresh.health,
    retry: false,
  });
}
