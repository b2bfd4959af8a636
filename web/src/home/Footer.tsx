import { useQuery } from "@tanstack/react-query";
import { listBackends } from "../daemon/agents";
import { fresh, keys } from "../daemon/cache";
import { useHealth } from "../daemon/health";
import { useDaemonState } from "../desktop/daemonState";
import { countLabel } from "./projects";

export function Footer({ count }: { count: number | null }) {
  const health = useHealth();
  const backends = useQuery({ queryKey: keys.backends, queryFn: () => listBackends(), staleTime: fresh.backends });

  // Once the desktop program's daemon has ended, an answer read before says nothing of now.
  const ended = useDaemonState((s) => s.ended);
  let daemon: string;
  if (ended) daemon = "Daemon stopped";
  else if (health.isError) daemon = "Daemon offline";
  else if (health.data) daemon = `Daemon ${health.data.version}`;
  else daemon = "Connecting…";

  let agents: string;
  if (!backends.data) agents = "Checking agents…";
  else {
    const names = backends.data.backends.filter((b) => b.available).map((b) => b.name);
    agents = names.length ? `Agents: ${names.join(", ")}` : "No agent signed in";
  }

  return (
    <footer className="footer">
      <span>
        Local workspace{count !== null ? <span> {countLabel(count)}</span> : null}
      </span>
      <span data-testid="daemon-status">
        <span className={health.data && !health.isError && !ended ? "dot ok" : "dot"} />
        {daemon} <span>·  {agents}</span>
      </span>
    </footer>
  );
}
