// Provider key rows and endpoint checks. A typed key lives only in its open form and travels
// only in the save or test request: never into a store, storage, a toast or an address.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { testSettingsKey } from "../daemon/api";
import type { SettingsView, TestResult } from "../daemon/types";
import { keyPages } from "../desktop/links";
import { openExternal } from "../actions/links";
import { dependencyKey, keyStatus } from "./model";
import { messageOf, type Save } from "./useSettings";
import { Row } from "./widgets";

async function runTest(provider: string, key: string): Promise<TestResult> {
  try {
    return await testSettingsKey(provider, key);
  } catch (err) {
    return { ok: false, message: messageOf(err) };
  }
}

export function ResultLine({ result }: { result: TestResult | null }) {
  if (!result) return null;
  const tone = result.ok ? (result.warning ? "warning" : "ok") : "failed";
  return (
    <p className={`test-result ${tone}`} role="status" data-tone={tone}>
      {result.message}
    </p>
  );
}

export interface KeyRowProps {
  view: SettingsView;
  save: Save;
  k: string;
  label: string;
  name: string; // "<name> API key"
  provider?: string; // the key test, when the provider has one
  purpose?: ReactNode;
  inherited?: string | null; // the status of a row that borrows another key
}

export function KeyRow(props: KeyRowProps) {
  const { view, save, k, provider } = props;
  const secret = view.secrets[k];
  const fromEnv = secret?.source === "env" && !!secret.env;
  const set = !!secret?.set;
  const [editing, setEditing] = useState(false);
  const [typed, setTyped] = useState("");
  const [saving, setSaving] = useState(false);
  const [testing, setTesting] = useState(false);
  const [result, setResult] = useState<TestResult | null>(null);

  const close = () => {
    setEditing(false);
    setTyped("");
  };
  const test = async (key: string) => {
    if (!provider) return;
    setTesting(true);
    setResult(await runTest(provider, key));
    setTesting(false);
  };
  const submit = async () => {
    const key = typed.trim();
    if (!key || saving) return;
    setSaving(true);
    const ok = await save({ [k]: key });
    setSaving(false);
    if (!ok) return;
    close();
    // The stored key is tested, not the typed one: the form is gone.
    await test("");
  };

  const canTest = !!provider && (set || !!props.inherited);
  return (
    <Row
      label={props.label}
      note={
        <>
          <span className="key-status" data-testid={`status-${k}`}>
            {keyStatus(secret, props.inherited ?? null)}
          </span>
          {props.purpose ? <span> · {props.purpose}</span> : null}
        </>
      }
    >
      <div className="key-row" role="group" aria-label={props.label}>
        {editing ? (
          <form
            className="key-form"
            data-own-escape=""
            onSubmit={(e) => {
              e.preventDefault();
              void submit();
            }}
            onKeyDown={(e) => {
              if (e.key === "Escape") {
                e.preventDefault();
                close();
              }
            }}
          >
            <input
              className="field"
              type="password"
              autoComplete="off"
              spellCheck={false}
              autoFocus
              aria-label={`${props.name} API key`}
              placeholder="Paste the API key"
              value={typed}
              onChange={(e) => setTyped(e.target.value)}
            />
            <button type="submit" className="btn primary" disabled={!typed.trim() || saving}>
              Save
            </button>
            {provider ? (
              <button type="button" className="btn" disabled={!typed.trim() || testing} onClick={() => void test(typed.trim())}>
                {testing ? "Testing…" : "Test"}
              </button>
            ) : null}
            <button type="button" className="btn" onClick={close}>
              Cancel
            </button>
          </form>
        ) : (
          <div className="key-buttons">
            {!fromEnv ? (
              <button type="button" className="btn" onClick={() => setEditing(true)}>
                {set ? "Replace key" : "Add key"}
              </button>
            ) : null}
            {canTest ? (
              <button type="button" className="btn" disabled={testing} onClick={() => void test("")}>
                {testing ? "Testing…" : "Test"}
              </button>
            ) : null}
            {set && !fromEnv ? (
              <button
                type="button"
                className="btn"
                onClick={async () => {
                  if (await save({ [k]: "" })) setResult(null);
                }}
              >
                Remove
              </button>
            ) : null}
            {keyPages[k] ? (
              <button type="button" className="btn ghost" onClick={() => openExternal(keyPages[k])}>
                Get a key
              </button>
            ) : null}
          </div>
        )}
        {fromEnv ? (
          <p className="muted settings-note">Set outside Vantle; change {secret!.env} where it is defined.</p>
        ) : null}
        <ResultLine result={result} />
      </div>
    </Row>
  );
}

// Checks an endpoint's key and model without generating anything; runs again by itself when one
// of the settings it depends on changes after the page opened.
export function EndpointCheck(props: { view: SettingsView; provider: "image" | "vector"; values: string[]; secrets: string[] }) {
  const [running, setRunning] = useState(false);
  const [result, setResult] = useState<TestResult | null>(null);
  const seq = useRef(0);
  const check = async () => {
    const mine = ++seq.current;
    setRunning(true);
    const r = await runTest(props.provider, "");
    if (mine !== seq.current) return;
    setResult(r);
    setRunning(false);
  };
  const checkRef = useRef(check);
  checkRef.current = check;
  const deps = dependencyKey(props.view, props.values, props.secrets);
  const first = useRef(deps);
  useEffect(() => {
    if (deps === first.current) return;
    first.current = deps;
    void checkRef.current();
  }, [deps]);
  return (
    <div className="endpoint-check" role="group" aria-label={props.provider === "image" ? "Image check" : "Vector check"}>
      <div className="endpoint-check-head">
        <span className="muted">Checks the key and that the endpoint offers this model. Nothing is generated.</span>
        <button type="button" className="btn" disabled={running} onClick={() => void check()}>
          {running ? "Checking…" : "Check"}
        </button>
      </div>
      <ResultLine result={result} />
    </div>
  );
}
