// The settings screen: a navigation of pages beside the page shown, the restart banner above it.
// Every change is saved at once.
import { useState, type ReactNode } from "react";
import { Dialog } from "radix-ui";
import { AboutPage, AdvancedPage, AgentsPage, GeneralPage, PrivacyPage } from "./pages";
import { ImagePage } from "./ImagePage";
import { SkillsPage } from "./SkillsPage";
import { restartBanner, settingsPages, type SettingsPage } from "./model";
import { useSave, useSettingsView } from "./useSettings";
import { inDesktop, withDesktop } from "../desktop/bridge";
import "./settings.css";
import { Icon } from "../icons/Icon";

export function SettingsDialog(props: { page?: SettingsPage; onClose(): void }) {
  const [page, setPage] = useState<SettingsPage>(props.page ?? "General");
  const settings = useSettingsView();
  const save = useSave();
  const view = settings.data;
  // Agents, Skills and About have reads of their own (Agents names the config file once the view
  // is there); the other pages wait for the view.
  // Inside the desktop program the banner says "Restart" and offers "Restart now" (restart_app).
  const shell = inDesktop();
  const banner = restartBanner(view?.restart, shell);

  let content: ReactNode;
  if (page === "Agents") content = <AgentsPage configPath={view?.path} />;
  else if (page === "Skills") content = <SkillsPage />;
  else if (page === "About") content = <AboutPage />;
  else if (settings.isError) content = <div className="alert" role="alert">Could not load settings: {settings.error.message}</div>;
  else if (!view) content = <p className="muted">Loading settings…</p>;
  else if (page === "General") content = <GeneralPage view={view} save={save} />;
  else if (page === "Image & Vector") content = <ImagePage view={view} save={save} />;
  else if (page === "Privacy & Network") content = <PrivacyPage view={view} save={save} />;
  else content = <AdvancedPage view={view} save={save} />;

  return (
    <Dialog.Root open onOpenChange={(open) => !open && props.onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="overlay" />
        <Dialog.Content
          className="settings-dialog"
          onEscapeKeyDown={(e) => {
            // Fields and key forms use Escape themselves (restore, cancel).
            const el = document.activeElement;
            if (el instanceof HTMLElement && el.closest("[data-own-escape]")) e.preventDefault();
          }}
        >
          <nav className="settings-nav" aria-label="Settings pages">
            <Dialog.Title>Settings</Dialog.Title>
            {settingsPages.map((p) => (
              <button
                key={p}
                type="button"
                className="nav-item"
                aria-current={p === page ? "page" : undefined}
                onClick={() => setPage(p)}
              >
                {p}
              </button>
            ))}
          </nav>
          <div className="settings-main">
            <header className="settings-head">
              <Dialog.Description className="muted">Agents, provider keys and options, saved as you change them.</Dialog.Description>
              <Dialog.Close className="btn ghost" aria-label="Close settings">
                <Icon name="x" />
              </Dialog.Close>
            </header>
            {banner ? (
              <div className="restart-banner" role="status">
                {banner}
                {shell ? (
                  <button
                    type="button"
                    className="btn"
                    onClick={() => void withDesktop((d) => d.restartApp()).catch((err) => console.error("restart", err))}
                  >
                    Restart now
                  </button>
                ) : null}
              </div>
            ) : null}
            <div className="settings-page" role="region" aria-label={page}>
              {content}
            </div>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
