// The actions the root route hosts for every screen: the settings screen, the keyboard
// shortcuts (with the keys a browser tab uses for named actions), feedback and the website's pages. This is their browser form: links open in a new window; inside the desktop
// shell they go through its open_url command instead.
import { useAction } from "../actions/registry";
import { sendFeedback } from "../actions/feedback";
import { websitePage } from "../desktop/links";
import { openExternal } from "../actions/links";
import { SettingsDialog } from "../settings/SettingsDialog";
import { useSettingsScreen } from "../settings/openSettings";
import { ShortcutsHost } from "../project/ShortcutsDialog";
import { useCommandKeys } from "../commands/dispatch";

const noContext = {};

export function RootActions() {
  const settingsPage = useSettingsScreen((s) => s.page);
  useAction("settings", () => useSettingsScreen.getState().open());
  useAction("feedback", sendFeedback);
  useAction("docs", () => openExternal(websitePage("/docs")));
  useAction("changelog", () => openExternal(websitePage("/changelog")));
  useAction("website", () => openExternal(websitePage("")));
  useCommandKeys("app", noContext);
  return (
    <>
      <ShortcutsHost />
      {settingsPage ? <SettingsDialog page={settingsPage} onClose={() => useSettingsScreen.getState().close()} /> : null}
    </>
  );
}
