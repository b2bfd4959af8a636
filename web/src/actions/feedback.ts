// The feedback action: a new e-mail to the maker naming the version and the system.
import { systemName } from "../util/environment";
import { feedbackMailto } from "../desktop/links";
import { openExternal } from "./links";
import { inDesktop, withDesktop } from "../desktop/bridge";

// The app's version is known only inside the desktop shell (its app-version interface); a mail
// from a browser, or when the version cannot be read, says "(version unknown)".
async function appVersion(): Promise<string | null> {
  try {
    return (await withDesktop((d) => d.appVersion())) || null;
  } catch {
    return null;
  }
}

export function sendFeedback(): void {
  if (!inDesktop()) {
    openExternal(feedbackMailto(null, systemName()));
    return;
  }
  void appVersion().then((version) => openExternal(feedbackMailto(version, systemName())));
}
