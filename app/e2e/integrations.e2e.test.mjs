// The AI integrations of the real `tavo` program under xvfb-run, driven through WebKitWebDriver
// as a new user would: in a fresh home with Cursor's and Codex's folders, Settings › MCP adds
// Tavo to both; each written file is read back by Python as the client reads it (one zarvo
// server naming the copy staged in the container's runtime folder, every other value kept), and
// the official MCP SDK client starts exactly the command Cursor's file names and lists its
// tools. A VS Code file with a comment is named malformed and left alone; the page may not
// remove an entry, and a copy of the program without the server says it is not bundled.
// Settings › AI sessions sets up Claude Code's hooks, points its status line at
// the staged server and gives the earlier one back when switched off; a malformed Codex hooks
// file is named in "Setup failed" and left alone.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { isDeepStrictEqual } from 'node:util';
import { makeWorld, waitFor, webdriver } from './harness.mjs';
import { PROGRAM, byText, invoke, shot, startMain, textOf } from './program.mjs';

const { By } = webdriver;
const here = path.dirname(fileURLToPath(import.meta.url));
const CHECKER = path.join(here, '..', '..', 'suite', 'zarvo-mcp', 'tests', 'setup', 'checker', 'check_client_config.py');
const SDK = path.join(here, '..', '..', 'suite', 'zarvo-mcp', 'tests', 'sdk', 'node_modules', '@modelcontextprotocol', 'sdk', 'dist', 'esm');

// The client's file read by Python as the client reads it; the checker's answer, or its complaint.
function checked(kind, key, file, before, command) {
  const ran = spawnSync('python3', [CHECKER, kind, key, file, before, command], { encoding: 'utf8' });
  return ran.status === 0 ? ran.stdout.trim() : `${ran.stdout}${ran.stderr}`.trim();
}

function write(file, text, mode) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, text, mode === undefined ? undefined : { mode });
}

// The copy of a file as it was, for the checker's "every other value as before".
function keep(file) {
  const copy = `${file}.as-before`;
  fs.copyFileSync(file, copy);
  return copy;
}

// The settings row of an MCP client; Add clicked, its text once it shows the awaited answer and
// no install runs any more (one runs at a time, every client's button waits for it).
const clientRow = (client) => `[data-testid="mcp-${client}"]`;

async function addTo(driver, client, answered) {
  await (await driver.findElement(By.css(`${clientRow(client)} button`))).click();
  let last;
  try {
    return await waitFor(`the ${client} install to be answered`, async () => {
      last = await textOf(driver, clientRow(client));
      const busy = await driver.executeScript('return [...document.querySelectorAll("[data-testid^=mcp-] button")].some((b) => b.disabled);');
      return !busy && answered.test(last) ? last : undefined;
    }, 30000);
  } catch (e) {
    throw new Error(`${e.message}; the row reads ${JSON.stringify(last)}`);
  }
}

// A fresh world, its home, and where the server is staged in its suite container.
function homeWithServerPlace(name) {
  const world = makeWorld(name);
  return { world, home: world.dir, staged: path.join(world.env.ZARVO_CONTAINER_DIR, 'runtime', 'zarvo-mcp') };
}

test('Settings › MCP adds Tavo to Cursor and Codex, whose files start the staged server', async (t) => {
  const { world, home, staged } = homeWithServerPlace('mcp');

  // Cursor's file as Cursor leaves it, with another server; Codex's with comments, CRLF line
  // ends, other tables and a header-like line inside a multi-line string.
  const cursor = path.join(home, '.cursor', 'mcp.json');
  write(cursor, `${JSON.stringify({ mcpServers: { notes: { command: 'notes-mcp', args: ['--stdio'] } }, theme: 'dark' }, null, 2)}\n`);
  const codex = path.join(home, '.codex', 'config.toml');
  write(codex, [
    '# Codex settings',
    'model = "gpt-5"',
    '',
    '[profiles.work]',
    'instructions = """',
    'Keep answers short.',
    '[mcp_servers.zarvo]',
    '"""',
    '',
    '[mcp_servers.notes] # kept',
    'command = "notes-mcp"',
    'args = ["--stdio"]',
    '',
  ].join('\r\n'));
  // VS Code's file with a comment in it, which is no JSON.
  const vscode = path.join(world.folders.XDG_CONFIG_HOME, 'Code', 'User', 'mcp.json');
  const vscodeText = '// my servers\n{"servers": {}, "inputs": []}\n';
  write(vscode, vscodeText);
  const cursorBefore = keep(cursor);
  const codexBefore = keep(codex);

  const { driver } = await startMain(t, 'mcp', 'page=einstellungen&pane=mcp', { world });
  await byText(driver, clientRow('cursor'), 'Cursor');
  assert.equal(await (await driver.findElement(By.css(clientRow('cursor')))).getAttribute('title'), cursor, 'the row names the file');
  for (const client of ['claudeDesktop', 'claudeCode', 'cursor', 'vscode', 'windsurf', 'codex']) {
    assert.equal(await driver.findElements(By.css(clientRow(client))).then((e) => e.length), 1, `a row for ${client}`);
  }
  assert.doesNotMatch(await textOf(driver, clientRow('cursor')), /✓/, 'not set up before the first Add');
  await shot(driver, 'mcp-pane-fresh');

  for (const client of ['cursor', 'codex']) {
    const row = await addTo(driver, client, /✓ set up|⚠/);
    assert.doesNotMatch(row, /⚠/, `${client} shows no failure`);
    assert.match(row, /Add again/, `${client} offers to add again`);
  }
  await shot(driver, 'mcp-pane-added');

  // Adding again changes nothing a client reads.
  assert.match(await addTo(driver, 'cursor', /✓ set up|⚠/), /✓ set up/);
  // The files, read as the clients read them, name the staged copy and keep everything else.
  assert.equal(checked('json', 'mcpServers', cursor, cursorBefore, staged), 'ok', 'Cursor\'s file');
  assert.equal(checked('toml', 'mcp_servers', codex, codexBefore, staged), 'ok', 'Codex\'s file');
  assert.ok(fs.readFileSync(codex, 'utf8').includes('Keep answers short.\r\n[mcp_servers.zarvo]\r\n"""'), 'the multi-line string as it was');
  // What each file held before stays beside it.
  assert.equal(fs.readFileSync(`${cursor}.zarvo-backup`, 'utf8'), fs.readFileSync(cursorBefore, 'utf8'));
  assert.equal(fs.readFileSync(`${codex}.zarvo-backup`, 'utf8'), fs.readFileSync(codexBefore, 'utf8'));

  // The staged copy is a program of its own that answers for its version.
  const version = spawnSync(staged, ['--version'], { encoding: 'utf8', env: world.env });
  assert.equal(version.status, 0, version.stderr);
  assert.match(version.stdout, /^zarvo-mcp \d+\.\d+\.\d+/);

  // The official SDK client starts exactly what Cursor's file names and is answered.
  const entry = JSON.parse(fs.readFileSync(cursor, 'utf8')).mcpServers.zarvo;
  const { Client } = await import(pathToFileURL(path.join(SDK, 'client', 'index.js')));
  const { StdioClientTransport } = await import(pathToFileURL(path.join(SDK, 'client', 'stdio.js')));
  const client = new Client({ name: 'tavo-e2e', version: '1.0.0' });
  const transport = new StdioClientTransport({
    command: entry.command, args: entry.args ?? [], env: { ...world.env, ...(entry.env ?? {}) }, stderr: 'pipe',
  });
  let serverSaid = '';
  transport.stderr?.on('data', (chunk) => { serverSaid += chunk; });
  await client.connect(transport);
  t.after(() => client.close());
  assert.equal(client.getServerVersion()?.name, 'zarvo', serverSaid);
  const { tools } = await client.listTools();
  assert.ok(tools.some((tool) => tool.name === 'search'), `tools: ${tools.map((tool) => tool.name).join(', ')}`);
  await client.close();

  // A file that is no JSON is named under its client and left as it was.
  const row = await addTo(driver, 'vscode', /⚠/);
  assert.match(row, /⚠ The client's config file is not valid JSON — left untouched\./);
  assert.doesNotMatch(row, /✓/);
  assert.equal(fs.readFileSync(vscode, 'utf8'), vscodeText);
  await shot(driver, 'mcp-pane-vscode-malformed');

  // The page has no way to take an entry out: the command is refused and the file stays.
  const cursorAdded = fs.readFileSync(cursor, 'utf8');
  const removal = await invoke(driver, 'uninstall_mcp', { client: 'cursor' });
  assert.equal(removal.ok, false, 'uninstall_mcp is refused from the main window');
  assert.equal(fs.readFileSync(cursor, 'utf8'), cursorAdded);
});

test('a copy of the program without the server beside it says so on the MCP pane and offers no client', async (t) => {
  const world = makeWorld('mcp-lone');
  const lone = path.join(world.dir, 'lone', 'tavo');
  fs.mkdirSync(path.dirname(lone));
  fs.linkSync(PROGRAM, lone);
  fs.mkdirSync(path.join(world.dir, '.cursor'));
  const { driver } = await startMain(t, 'mcp-lone', 'page=einstellungen&pane=mcp', { world, program: lone });
  await byText(driver, '[data-setting="mcp-not-bundled"]', "⚠ The MCP server isn't bundled in this build. Use the installed Tavo app.");
  assert.deepEqual(await driver.findElements(By.css('[data-testid^="mcp-"]')), [], 'no client rows');
  await shot(driver, 'mcp-pane-not-bundled');
  const refused = await invoke(driver, 'install_mcp', { client: 'cursor' });
  assert.deepEqual(refused, { ok: false, v: "The MCP server isn't bundled in this build. Use the installed Tavo app." });
  assert.ok(!fs.existsSync(path.join(world.dir, '.cursor', 'mcp.json')), 'nothing written for Cursor');
  assert.ok(!fs.existsSync(path.join(world.env.ZARVO_CONTAINER_DIR, 'runtime', 'zarvo-mcp')), 'nothing staged');
});

// The open question or notice of the page, by its title.
async function dialogTitled(driver, title) {
  return waitFor(`the dialog "${title}"`, () => driver.executeScript(
    `const title = arguments[0];
     return [...document.querySelectorAll('[role=alertdialog]')].find((d) => !d.closest('[inert]') && d.textContent.includes(title)) ?? null;`, title));
}

async function answer(driver, title, button) {
  const dialog = await dialogTitled(driver, title);
  const text = await textContent(driver, dialog);
  const found = await waitFor(`the button ${button} in the dialog "${title}"`, () => driver.executeScript(
    'return [...arguments[0].querySelectorAll("button")].find((b) => b.textContent.trim() === arguments[1]) ?? null;', dialog, button));
  await found.click();
  await waitFor(`the dialog "${title}" to close`, async () => !(await driver.executeScript(
    `return [...document.querySelectorAll('[role=alertdialog]')].some((d) => d.textContent.includes(arguments[0]));`, title)));
  return text;
}

const textContent = (driver, element) => driver.executeScript('return arguments[0].textContent;', element);

const readJson = (file) => JSON.parse(fs.readFileSync(file, 'utf8'));

test('Settings › AI sessions sets up Claude Code with its status line, and names a malformed Codex file', async (t) => {
  const { world, home, staged } = homeWithServerPlace('agent-tools');
  const claudeSettings = path.join(home, '.claude', 'settings.json');
  const earlierLine = { type: 'command', command: 'my-status --short', padding: 1 };
  write(claudeSettings, `${JSON.stringify({ model: 'opus', statusLine: earlierLine, permissions: { allow: ['Bash(ls)'] } }, null, 2)}\n`);
  const codexHooks = path.join(home, '.codex', 'hooks.json');
  const codexText = '{"hooks": {"SessionStart": [\n';
  write(codexHooks, codexText);

  const { driver } = await startMain(t, 'agent-tools', 'page=einstellungen&pane=agents', { world });
  const claudeRow = '[data-setting="agent-tools"]';
  await byText(driver, claudeRow, 'Not connected — Claude Code sessions are not tracked.');
  await shot(driver, 'agents-pane-fresh');

  // Set up, confirmed with Continue: the hooks go into Claude Code's settings and the notice follows.
  await (await byText(driver, `${claudeRow} button`, 'Set up', { exact: true })).click();
  const question = await answer(driver, 'Connect Claude Code?', 'Continue');
  assert.match(question, /tavo-agent-hook\.sh/);
  const notice = await dialogTitled(driver, 'Claude Code is connected');
  assert.match(await textContent(driver, notice), /New Claude Code sessions now start a timer/);
  await shot(driver, 'agents-claude-connected');
  await answer(driver, 'Claude Code is connected', 'OK');
  await byText(driver, claudeRow, '✓ Connected');

  const hooked = readJson(claudeSettings);
  assert.equal(hooked.model, 'opus');
  assert.deepEqual(hooked.permissions, { allow: ['Bash(ls)'] });
  const commands = Object.values(hooked.hooks).flat().flatMap((group) => group.hooks.map((h) => h.command));
  assert.ok(commands.length > 0 && commands.every((c) => c.includes('tavo-agent-hook.sh') && c.includes('--tool claude')), commands.join('\n'));
  assert.ok(fs.existsSync(path.join(home, '.claude', 'tavo-agent-hook.sh')), 'the hook script beside the settings');

  // The status line (on by default) follows on a thread of its own: the staged server, the
  // earlier line kept aside for the way back.
  const pointed = (settings) => typeof settings.statusLine?.command === 'string' && settings.statusLine.command.includes(staged);
  const line = await waitFor('the status line pointed at the staged server', () => {
    const settings = readJson(claudeSettings);
    return pointed(settings) ? settings.statusLine : undefined;
  });
  assert.match(line.command, / statusline --chain /);
  assert.equal(line.padding, 1, 'the earlier padding is kept');
  assert.ok(fs.statSync(staged).isFile(), 'the server staged for the status line');

  // Off gives the earlier line back; on points it at the server again.
  const statusSwitch = '[data-setting="agent-statusline"] [role=switch]';
  assert.equal(await (await driver.findElement(By.css(statusSwitch))).getAttribute('aria-checked'), 'true');
  await (await driver.findElement(By.css(statusSwitch))).click();
  await waitFor('the earlier status line back', () => isDeepStrictEqual(readJson(claudeSettings).statusLine, earlierLine));
  // What was kept aside goes once it is given back.
  await waitFor('the kept line to go', () => !fs.existsSync(path.join(home, '.claude', 'tavo-statusline.json')));
  await shot(driver, 'agents-statusline-off');
  await (await driver.findElement(By.css(statusSwitch))).click();
  await waitFor('the status line pointed again', () => pointed(readJson(claudeSettings)));
  assert.deepEqual(readJson(path.join(home, '.claude', 'tavo-statusline.json')), { original: earlierLine });

  // Codex's hooks file that is no JSON: "Setup failed" names it, and it stays as it was.
  const codexRow = '[data-setting="agent-tools-codex"]';
  await (await byText(driver, `${codexRow} button`, 'Set up', { exact: true })).click();
  await answer(driver, 'Connect Codex?', 'Continue');
  const failed = await dialogTitled(driver, 'Setup failed');
  const failure = await textContent(driver, failed);
  assert.ok(failure.includes(codexHooks), `the failure names ${codexHooks}: ${failure}`);
  await shot(driver, 'agents-codex-failed');
  await answer(driver, 'Setup failed', 'OK');
  assert.equal(fs.readFileSync(codexHooks, 'utf8'), codexText);
  await byText(driver, codexRow, 'Not connected — Codex sessions are not tracked.');
});
