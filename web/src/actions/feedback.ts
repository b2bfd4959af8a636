// The feedback action: a new e-mail to the maker naming the version and the system.
import { systemName } from "./environment";
import { feedbackMailto } from "../desktop/links";
import { openExternal } from "./links";

// The app's version is known only inside the desktop shell (its app-version interface); a mail
// from a browser says "(version unknown)".
function appVersion(): string | null {
  return null;
}

export function sendFeedback(): void {
  openExternal(feedbackMailto(appVersion(), systemName()));
}
