// The settings pages other than Skills and Image & Vector.
import { useQuery } from "@tanstack/react-query";
import { listBackends } from "../daemon/agents";
import { fresh, keys } from "../daemon/cache";
import type { AgentStatus, SettingsView } from "../daemon/types";
import { thisDevice } from "../util/environment";
import { donationUrl, feedbackAddress } from "../desktop/links";
import { openExternal } from "../actions/links";
import { sendFeedback } from "../actions/feedback";
import { useHealth } from "../daemon/health";
import { inDesktop } from "../desktop/bridge";
import { UpdatesSection } from "./UpdatesSection";
import type { Save } from "./useSettings";
import { CopyField, NumberRow, Row, Section, SelectRow, SwitchRow, TextRow } from "./widgets";

interface PageProps {
  view: SettingsView;
  save: Save;
}

export function GeneralPage({ view, save }: PageProps) {
  return (
    <>
      <Section title="You">
        <TextRow view={view} save={save} k="user_name" label="Your name" description="Signs the comments you leave on designs." placeholder="You" />
      </Section>
      <Section title="Configuration">
        <Row label="Config file" note={`Everything on these pages is saved here. API keys stay on ${thisDevice()}.`}>
          <CopyField text={view.path} label="Copy the config file path" />
        </Row>
      </Section>
    </>
  );
}

const agentOrder = ["codex", "claude", "cursor", "antigravity", "pi"];
const signIn: Record<string, string> = {
  codex: "codex login",
  claude: "claude",
  cursor: "cursor-agent login",
  antigravity: "agy",
  pi: "pi",
};

function AgentRow({ agent }: { agent: AgentStatus }) {
  const detail = agent.available ? agent.detail || "Ready" : agent.detail || `Not found on ${thisDevice()}.`;
  return (
    <div className="settings-row agent-row" role="group" aria-label={agent.name}>
      <div className="settings-row-text">
        <strong>
          {agent.name}
          {agent.version ? <span className="muted"> {agent.version}</span> : null}
        </strong>
        <span className="muted settings-note">{detail}</span>
        {!agent.available ? (
          <div className="sign-in">
            <span className="muted">Sign in from a terminal:</span>
            <CopyField text={signIn[agent.id]} label={`Copy the ${agent.name} sign-in command`} />
          </div>
        ) : null}
      </div>
      <span className={agent.available ? "pill ok" : "pill"}>{agent.available ? "Connected" : "Not connected"}</span>
    </div>
  );
}

// The built-in agent has no program to install: it is switched on and pointed at a
// chat-completions service in the config file, which these pages do not edit.
function VantleAgent({ status, configPath }: { status: AgentStatus | undefined; configPath: string | undefined }) {
  return (
    <Section title="Vantle Agent">
      <p className="muted">
        Vantle Agent is built in: it designs through a chat-completions service with your own API key, without an agent CLI.
      </p>
      {status ? (
        <div className="settings-row builtin-agent" role="group" aria-label={status.name}>
          <div className="settings-row-text">
            <strong>{status.name}</strong>
            <span className="muted settings-note">{status.detail || (status.available ? "Ready" : "Not set up")}</span>
          </div>
          <span className={status.available ? "pill ok" : "pill"}>{status.available ? "Connected" : "Not connected"}</span>
        </div>
      ) : null}
      <Row
        label="Set up in the config file"
        note={
          <>
            Set <code>&quot;builtin_agent&quot;: true</code>, the service&apos;s address in <code>agent_base_url</code>, your key in{" "}
            <code>agent_api_key</code> and the model in <code>agent_model</code>, then quit and reopen Vantle. Without{" "}
            <code>agent_base_url</code> it uses the provider you set up for Pi.
          </>
        }
      >
        {configPath ? <CopyField text={configPath} label="Copy the config file path" /> : null}
      </Row>
    </Section>
  );
}

export function AgentsPage({ configPath }: { configPath?: string }) {
  const agents = useQuery({
    queryKey: keys.backends,
    queryFn: () => listBackends(),
    staleTime: fresh.backends,
    refetchOnMount: "always",
  });
  const rows = (agents.data?.backends ?? [])
    .filter((b) => agentOrder.includes(b.id))
    .sort((a, b) => agentOrder.indexOf(a.id) - agentOrder.indexOf(b.id));
  let body;
  if (agents.isError) body = <div className="alert" role="alert">Could not list the agents: {agents.error.message}</div>;
  else if (!agents.data) body = <p className="muted">Checking agents…</p>;
  else body = rows.map((a) => <AgentRow key={a.id} agent={a} />);
  return (
    <>
      <p className="muted">
        Vantle designs with the agent CLIs you already use, with your own sign-in and subscription. Install one, sign in from a terminal, then refresh.
      </p>
      <Section title="Agent CLIs">
        <div>
          <button type="button" className="btn" disabled={agents.isFetching} onClick={() => void agents.refetch()}>
            Refresh
          </button>
        </div>
        {body}
      </Section>
      <VantleAgent status={agents.data?.backends.find((b) => b.id === "builtin")} configPath={configPath} />
      <Section title="Generate without API keys">
        <p className="muted">
          Without image keys, a signed-in Claude Code draws SVG illustrations and Codex draws images with its image tool, on your own plan.
        </p>
      </Section>
    </>
  );
}

export function PrivacyPage({ view, save }: PageProps) {
  return (
    <>
      <p className="muted">Vantle works offline apart from the providers and agents you connect.</p>
      <Section title="Network">
        <SwitchRow
          view={view}
          save={save}
          k="disable_web_fonts"
          inverted
          label="Download Google Fonts"
          description="Off: text falls back to system fonts and nothing is fetched."
        />
        <SwitchRow
          view={view}
          save={save}
          k="allow_private_fetch"
          label="Allow imports from local network"
          description="Lets agents import images from localhost and private addresses."
        />
      </Section>
    </>
  );
}

export function AdvancedPage({ view, save }: PageProps) {
  const renderer = view.values.renderer || view.fields.renderer?.default;
  return (
    <>
      <Section title="Rendering">
        <SelectRow
          view={view}
          save={save}
          k="renderer"
          label="Renderer"
          description="Measures text and takes screenshots for agents."
          options={[
            { value: "chrome", label: "Chrome (headless)" },
            { value: "none", label: "None" },
          ]}
          extra={renderer === "none" ? <span className="muted settings-note">Estimated text, no screenshots</span> : null}
        />
      </Section>
      <Section title="Limits">
        <NumberRow view={view} save={save} k="generate_concurrency" label="Generations at once" description="Provider calls running together." />
        <NumberRow
          view={view}
          save={save}
          k="generate_max_pending"
          label="Unfinished generations per document"
          description="Keeps a looping agent from spending credit."
        />
        <NumberRow view={view} save={save} k="max_undo_history" label="Undo steps" />
      </Section>
    </>
  );
}

// Updates only inside the desktop program: a browser has no updater.
export function AboutPage() {
  const health = useHealth();
  const version = health.isError ? "Daemon offline" : health.data ? health.data.version : "Connecting…";
  return (
    <>
      <h2 className="settings-title">About Vantle</h2>
      <Section title="Version">
        <p data-testid="about-version">{version}</p>
      </Section>
      {inDesktop() ? <UpdatesSection /> : null}
      <Section title="Open-source components">
        <Row label="Licences" note="Their licence texts ship inside the app in a notices file.">
          <span className="muted">Included</span>
        </Row>
      </Section>
      <Section title="Feedback">
        <Row label="Report a bug or suggest an idea." note={`Opens an e-mail to ${feedbackAddress}.`}>
          <button type="button" className="btn" onClick={sendFeedback}>
            Send feedback
          </button>
        </Row>
      </Section>
      <Section title="Support Vantle">
        <Row label="Help keep Vantle going." note="Opens the maker's support page.">
          <button type="button" className="btn" onClick={() => openExternal(donationUrl)}>
            Support Vantle
          </button>
        </Row>
      </Section>
    </>
  );
}
