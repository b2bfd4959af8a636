// Drives `vantle-daemon mcp --require-daemon` with the MCP SDK's own stdio client, beside a real
// `vantle-daemon serve` on a free loopback port, as a coding agent started by the app would; and
// `vantle-daemon mcp` on its own, as a user's agent runs it, while daemons come and go.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';

const bin = process.env.VANTLE_DAEMON;
assert.ok(bin, 'VANTLE_DAEMON names the vantle-daemon program');

const token = 'e2e-mcp-token';
const home = mkdtempSync(join(tmpdir(), 'vantle-e2e-mcp-'));
const daemonEnv = {
  PATH: process.env.PATH,
  HOME: home,
  VANTLE_HOME: join(home, 'home'),
  VANTLE_TOKEN: token,
  VANTLE_RENDERER: 'none',
  VANTLE_DISABLE_WEB_FONTS: '1',
};
let daemon;
let listen;

async function api(method, path, body) {
  const res = await fetch(`http://${listen}${path}`, {
    method,
    headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return { status: res.status, body: await res.json() };
}

// The SDK's client passes the child only a few variables of its own environment; the daemon's
// address, home and token travel explicitly, as the app's agent configuration passes them.
function connectClient(extraEnv = {}) {
  const transport = new StdioClientTransport({
    command: bin,
    args: ['mcp', '--require-daemon'],
    env: {
      PATH: process.env.PATH,
      VANTLE_LISTEN: listen,
      VANTLE_HOME: daemonEnv.VANTLE_HOME,
      VANTLE_TOKEN: token,
      VANTLE_WORKDIR: home,
      ...extraEnv,
    },
    stderr: 'pipe',
  });
  const client = new Client({ name: 'vantle-e2e', version: '1.0.0' });
  return { client, transport };
}

before(async () => {
  daemon = spawn(bin, ['serve', '-addr', '127.0.0.1:0', '-exit-with-stdin'], {
    env: daemonEnv,
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  const lines = createInterface({ input: daemon.stdout });
  listen = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('no listen line within 20 s')), 20000);
    lines.once('line', (line) => {
      clearTimeout(timer);
      resolve(JSON.parse(line).listen);
    });
    daemon.once('exit', (code) => reject(new Error(`daemon exited with ${code}`)));
  });
  assert.match(listen, /^127\.0\.0\.1:\d+$/);
});

after(async () => {
  if (daemon && daemon.exitCode === null) {
    const exited = new Promise((resolve) => daemon.once('exit', resolve));
    daemon.stdin.end();
    await exited;
  }
  rmSync(home, { recursive: true, force: true });
});

test('an agent connects, lists, runs tools and leaves with status 0', async () => {
  const { client, transport } = connectClient();
  await client.connect(transport);
  assert.equal(client.getServerVersion().name, 'vantle');

  const { tools } = await client.listTools();
  // No agent session id: no questions to the user and no sub-agents.
  assert.deepEqual(
    tools.map((t) => t.name),
    ['execute', 'get_app_state', 'get_style', 'read_skill', 'get_comments', 'reply_comment'],
  );

  // A relative path is resolved against VANTLE_WORKDIR.
  const run = await client.callTool({
    name: 'execute',
    arguments: {
      filePath: 'e2e.vnt',
      input: 'Insert(document, {type: "frame", name: "E2E Hero", width: 320, height: 200});',
    },
  });
  assert.equal(run.isError, undefined, JSON.stringify(run));
  assert.equal(run.content[0].type, 'text');
  assert.equal(JSON.parse(run.content[0].text).success, true);

  const opened = await api('POST', '/api/documents', { path: join(home, 'e2e.vnt') });
  assert.equal(opened.status, 200);
  const doc = await api('GET', `/api/documents/${opened.body.id}`);
  assert.equal(doc.status, 200);
  assert.ok(JSON.stringify(doc.body).includes('E2E Hero'), 'the run is in the document');

  const failed = await client.callTool({
    name: 'execute',
    arguments: { filePath: join(home, 'e2e.vnt'), input: 'Nope();' },
  });
  assert.equal(failed.isError, true);

  const skill = await client.callTool({ name: 'read_skill', arguments: {} });
  const served = await api('GET', '/api/skills/vantle');
  assert.equal(skill.content[0].text, served.body.content);
  const doc2 = await client.callTool({ name: 'read_skill', arguments: { path: 'execute.md' } });
  assert.equal(doc2.content[0].text, (await api('GET', '/api/skills/vantle/execute')).body.content);

  const listing = await client.callTool({ name: 'get_style', arguments: {} });
  assert.equal(listing.isError, undefined);
  assert.ok(listing.content[0].text.length > 100);
  const styles = await api('GET', '/api/styles');
  const brief = await client.callTool({
    name: 'get_style',
    arguments: { name: styles.body.styles[0].name },
  });
  assert.equal(brief.isError, undefined, JSON.stringify(brief));
  assert.equal(brief.content[0].type, 'text');

  await assert.rejects(
    client.callTool({ name: 'draw_everything', arguments: {} }),
    (err) => err.code === -32602 && /unknown tool "draw_everything"/.test(err.message),
  );

  const child = transport._process;
  assert.ok(child, 'the transport runs the server as a child');
  const exited = new Promise((resolve) =>
    child.exitCode !== null ? resolve() : child.once('exit', resolve),
  );
  const started = Date.now();
  await client.close();
  await exited;
  assert.equal(child.signalCode, null, 'ended by itself, not by the SDK\'s SIGTERM');
  assert.equal(child.exitCode, 0);
  assert.ok(Date.now() - started < 2000);
});

test('an agent session of the app sees the question tool', async () => {
  const { client, transport } = connectClient({ VANTLE_AGENT: '0123456789abcdef' });
  await client.connect(transport);
  const { tools } = await client.listTools();
  assert.ok(tools.some((t) => t.name === 'ask_user'));
  assert.ok(!tools.some((t) => t.name === 'spawn_agents'));
  await client.close();
});

test('--require-daemon with nobody listening exits 1 with its log record', async () => {
  // A port that was free a moment ago: bind one, note it, let it go.
  const net = await import('node:net');
  const port = await new Promise((resolve) => {
    const s = net.createServer().listen(0, '127.0.0.1', () => {
      const p = s.address().port;
      s.close(() => resolve(p));
    });
  });
  const child = spawn(bin, ['mcp', '--require-daemon'], {
    env: { PATH: process.env.PATH, VANTLE_HOME: daemonEnv.VANTLE_HOME, VANTLE_LISTEN: `127.0.0.1:${port}` },
    stdio: ['pipe', 'pipe', 'pipe'],
  });
  let stderr = '';
  let stdout = '';
  child.stderr.on('data', (d) => (stderr += d));
  child.stdout.on('data', (d) => (stdout += d));
  const code = await new Promise((resolve) => child.once('close', resolve));
  assert.equal(code, 1);
  assert.match(stderr, new RegExp(`level=ERROR msg="mcp: no vantle daemon at 127\\.0\\.0\\.1:${port}" require-daemon=true`));
  assert.equal(stdout, '', 'nothing reaches the protocol stream');
});

// --- Without --require-daemon: one mcp process, with and without a daemon on its home folder.

const sixTools = ['execute', 'get_app_state', 'get_style', 'read_skill', 'get_comments', 'reply_comment'];

function switchingClient(env, args = ['mcp']) {
  const transport = new StdioClientTransport({ command: bin, args, env, stderr: 'pipe' });
  const out = { log: '' };
  transport.stderr.on('data', (d) => (out.log += d));
  const client = new Client({ name: 'vantle-e2e', version: '1.0.0' });
  return { client, transport, out };
}

function count(text, needle) {
  return text.split(needle).length - 1;
}

async function until(what, check, ms = 15000) {
  const end = Date.now() + ms;
  while (!check()) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

async function startServe(env) {
  const child = spawn(bin, ['serve', '-addr', '127.0.0.1:0', '-exit-with-stdin'], {
    env,
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  const lines = createInterface({ input: child.stdout });
  const addr = await new Promise((resolve, reject) => {
    lines.once('line', (line) => resolve(JSON.parse(line).listen));
    child.once('exit', (code) => reject(new Error(`daemon exited with ${code}`)));
  });
  return { child, addr };
}

async function stopServe(child) {
  const exited = new Promise((resolve) => child.once('exit', resolve));
  child.stdin.end();
  await exited;
}

async function execute(client, filePath, input) {
  const run = await client.callTool({ name: 'execute', arguments: { filePath, input } });
  assert.equal(run.isError, undefined, JSON.stringify(run));
  assert.equal(JSON.parse(run.content[0].text).success, true, run.content[0].text);
}

async function closeAndExpectZero(client, transport) {
  const child = transport._process;
  const exited = new Promise((resolve) =>
    child.exitCode !== null ? resolve() : child.once('exit', resolve),
  );
  const started = Date.now();
  await client.close();
  await exited;
  assert.equal(child.signalCode, null, "ended by itself, not by the SDK's SIGTERM");
  assert.equal(child.exitCode, 0);
  assert.ok(Date.now() - started < 2000, `ended ${Date.now() - started} ms after its input`);
}

test('one mcp process works alone, hands over to a daemon and takes over again', async () => {
  const base = mkdtempSync(join(tmpdir(), 'vantle-e2e-switch-'));
  const common = {
    PATH: process.env.PATH,
    HOME: base,
    VANTLE_HOME: join(base, 'home'),
    VANTLE_RENDERER: 'none',
    VANTLE_DISABLE_WEB_FONTS: '1',
  };
  const file = join(base, 'switch.vnt');
  // The mcp process is given no token: it reads the daemon's from the discovery record.
  const { client, transport, out } = switchingClient({ ...common, VANTLE_WORKDIR: base });
  let serve;
  try {
    await client.connect(transport);
    const { tools } = await client.listTools();
    assert.deepEqual(tools.map((t) => t.name), sixTools);

    // No daemon: the engine of the mcp process writes the document itself.
    await execute(client, 'switch.vnt', 'Insert(document, {type: "frame", name: "Local Frame"});');
    assert.ok(existsSync(file));
    assert.ok(readFileSync(file, 'utf8').includes('Local Frame'));

    // A daemon starts on the same home folder: the next call a second later, or the re-check
    // within two seconds, hands the documents over to it.
    serve = await startServe({ ...common, VANTLE_TOKEN: 'e2e-switch-token' });
    await until('the hand-over', () => out.log.includes('handing documents over to it'));
    await execute(client, 'switch.vnt', 'Insert(document, {type: "frame", name: "Daemon Frame"});');
    const call = (method, path, body) =>
      fetch(`http://${serve.addr}${path}`, {
        method,
        headers: { Authorization: 'Bearer e2e-switch-token', 'Content-Type': 'application/json' },
        body: body === undefined ? undefined : JSON.stringify(body),
      }).then(async (r) => ({ status: r.status, body: await r.json() }));
    const opened = await call('POST', '/api/documents', { path: file });
    assert.equal(opened.status, 200, 'the daemon opens the document the local engine let go');
    const held = await call('GET', `/api/documents/${opened.body.id}`);
    const text = JSON.stringify(held.body);
    assert.ok(text.includes('Local Frame') && text.includes('Daemon Frame'), text);

    // The daemon stops: the next call finds no daemon and runs on a new engine of its own.
    await stopServe(serve.child);
    serve = undefined;
    await execute(client, 'switch.vnt', 'Insert(document, {type: "frame", name: "Back Frame"});');
    const back = readFileSync(file, 'utf8');
    assert.ok(back.includes('Daemon Frame') && back.includes('Back Frame'));
    assert.equal(count(out.log, 'msg="mcp: Vantle app is running, handing documents over to it"'), 1);
    assert.equal(count(out.log, 'msg="mcp: Vantle app is gone, running the engine in-process"'), 1);

    await closeAndExpectZero(client, transport);
  } finally {
    if (serve) await stopServe(serve.child);
    rmSync(base, { recursive: true, force: true });
  }
});

test('--open-app with VANTLE_HOME set is ignored with a warning', async () => {
  const base = mkdtempSync(join(tmpdir(), 'vantle-e2e-openapp-'));
  const { client, transport, out } = switchingClient(
    {
      PATH: process.env.PATH,
      HOME: base,
      VANTLE_HOME: join(base, 'home'),
      VANTLE_RENDERER: 'none',
      VANTLE_DISABLE_WEB_FONTS: '1',
    },
    ['mcp', '--open-app'],
  );
  try {
    await client.connect(transport);
    await execute(client, join(base, 'a.vnt'), 'Insert(document, {type: "frame"});');
    await closeAndExpectZero(client, transport);
    assert.equal(
      count(out.log, 'level=WARN msg="mcp: --open-app ignored: VANTLE_HOME or VANTLE_LISTEN points away from the app"'),
      1,
    );
    assert.ok(!out.log.includes('Vantle app, working headless'), 'nothing was launched');
  } finally {
    rmSync(base, { recursive: true, force: true });
  }
});

test('--open-app on linux works headless from the first document call', async () => {
  const base = mkdtempSync(join(tmpdir(), 'vantle-e2e-openapp-'));
  // No VANTLE_HOME: the home folder is .vantle in this temporary HOME.
  const { client, transport, out } = switchingClient(
    { PATH: process.env.PATH, HOME: base, VANTLE_RENDERER: 'none', VANTLE_DISABLE_WEB_FONTS: '1' },
    ['mcp', '--open-app'],
  );
  try {
    await client.connect(transport);
    await client.callTool({ name: 'read_skill', arguments: {} });
    assert.ok(!out.log.includes('could not open the Vantle app'), 'a skill call opens no app');
    await execute(client, join(base, 'a.vnt'), 'Insert(document, {type: "frame"});');
    await execute(client, join(base, 'b.vnt'), 'Insert(document, {type: "frame"});');
    await closeAndExpectZero(client, transport);
    assert.equal(
      count(out.log, 'level=WARN msg="mcp: could not open the Vantle app, working headless" error="the Vantle app does not run on linux"'),
      1,
      out.log,
    );
    assert.ok(existsSync(join(base, '.vantle')));
  } finally {
    rmSync(base, { recursive: true, force: true });
  }
});
