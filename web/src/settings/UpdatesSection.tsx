// The About page's "Updates" inside the desktop program: the install's or the check's state and
// one button, installing the offered version or checking again.
import { aboutUpdates, installUpdate, useUpdateCheck, useUpdateStore } from "../desktop/updates";
import { Section } from "./widgets";

export function UpdatesSection() {
  const check = useUpdateCheck();
  const install = useUpdateStore((s) => s.install);
  const shown = aboutUpdates(install, {
    fetching: check.isFetching,
    error: check.error,
    checked: check.isSuccess,
    update: check.data,
  });
  const offer = check.data?.version;
  const onClick = () => {
    if (shown.button === "Install and restart" && offer) void installUpdate(offer);
    else void check.refetch();
  };
  return (
    <Section title="Updates">
      <div className="settings-row">
        <p className="settings-row-text" data-testid="about-updates">
          {shown.text}
        </p>
        {shown.button ? (
          <div className="settings-row-control">
            <button type="button" className="btn" disabled={shown.busy} onClick={onClick}>
              {shown.button}
            </button>
          </div>
        ) : null}
      </div>
    </Section>
  );
}
