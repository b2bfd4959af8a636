// The left sidebar folded to a column of buttons: one per tab, a new agent conversation and Expand.
import { clearFollowUps } from "../agents/followUpQueue";
import { Icon } from "../icons/Icon";
import { useAgentEvents } from "../stores/agentEvents";
import type { SidebarTab } from "../stores/sidebar";

export function CollapsedSidebar({ docId, showTab, onNewConversation, onExpand }: {
  docId: string;
  showTab(tab: SidebarTab): void;
  // The agent panel starts afresh.
  onNewConversation(): void;
  onExpand(): void;
}) {
  return (
    <aside className="left-sidebar collapsed" aria-label="Left sidebar">
      <button className="btn ghost" aria-label="Agents" title="Agents" onClick={() => showTab("Agents")}><Icon name="sparkles" /></button>
      <button className="btn ghost" aria-label="Layers" title="Layers" onClick={() => showTab("Layers")}><Icon name="layers" /></button>
      <button className="btn ghost" aria-label="Slides" title="Slides" onClick={() => showTab("Slides")}><Icon name="presentation" /></button>
      <button className="btn ghost" aria-label="Components" title="Components" onClick={() => showTab("Components")}><Icon name="component" /></button>
      <button className="btn ghost" aria-label="Variables" title="Variables" onClick={() => showTab("Variables")}><Icon name="variable" /></button>
      <button className="btn ghost" aria-label="New conversation" title="New conversation"
        onClick={() => {
          useAgentEvents.getState().setActive(docId, null);
          clearFollowUps(docId);
          onNewConversation();
          showTab("Agents");
        }}><Icon name="plus" size={14} /></button>
      <button className="btn ghost" aria-label="Expand sidebar" title="Expand sidebar" onClick={onExpand}>»</button>
    </aside>
  );
}
