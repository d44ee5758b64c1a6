// web_page.test.mjs -- the board's web page in a real browser.
//
// Starts the board binary (VIDIRERO_BOARD) on a free loopback port with a
// temporary data directory, a small seed and probe texts (<N|arg|...>, so
// that texts are checked by message number), then drives Debian's chromium
// through playwright-core: an own handle change followed by a log-on under
// the new handle, a refused change with the refusal reason, and a forced
// change by the sysop.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

const SEED = `
option 6 0
account Sysop password=sysop-pass keys=SYSOP
account "Carol Web" password=carol-pass credits=500
account "Dave Web" password=dave-pass credits=500
account "Erin Web" password=erin-pass credits=500
`;

const CHROMIUM_ARGS = [
  '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

let workDir;
let board;
let boardOutput = '';
let context;
let baseUrl;

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function waitForPage(url, deadlineMs) {
  const deadline = Date.now() + deadlineMs;
  while (Date.now() < deadline) {
    if (board.exitCode !== null) throw new Error(`the board exited early:\n${boardOutput}`);
    try {
      const response = await fetch(url);
      if (response.ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error(`the board did not serve ${url} in time:\n${boardOutput}`);
}

before(async () => {
  const boardBinary = process.env.VIDIRERO_BOARD;
  assert.ok(boardBinary, 'VIDIRERO_BOARD names the board binary');
  workDir = mkdtempSync(join(tmpdir(), 'vidirero-web-'));
  const seedFile = join(workDir, 'test.seed');
  writeFileSync(seedFile, SEED);
  const port = await freePort();
  baseUrl = `http://127.0.0.1:${port}/`;
  board = spawn(boardBinary, [
    '--data', join(workDir, 'data'), '--telnet', '0', '--http', String(port), '--seed', seedFile, '--probe',
  ], { cwd: workDir, stdio: ['pipe', 'pipe', 'pipe'] });
  board.stdout.on('data', (chunk) => { boardOutput += chunk; });
  board.stderr.on('data', (chunk) => { boardOutput += chunk; });
  await waitForPage(baseUrl, 20000);

  const executablePath = execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
  context = await chromium.launchPersistentContext(join(workDir, 'browser-profile'), {
    executablePath, headless: true, args: CHROMIUM_ARGS,
  });
});

after(async () => {
  if (context) await context.close();
  if (board && board.exitCode === null) {
    const exited = new Promise((resolve) => board.once('exit', resolve));
    board.kill('SIGTERM');
    await exited;
  }
  if (workDir) rmSync(workDir, { recursive: true, force: true });
  assert.equal(board.exitCode, 0, `the board shuts down cleanly:\n${boardOutput}`);
});

async function logOn(page, handle, password) {
  await page.fill('#logon-handle', handle);
  await page.fill('#logon-password', password);
  await page.click('#logon-button');
  await page.locator('#board').waitFor({ state: 'visible' });
  await page.waitForFunction((h) => document.getElementById('handle').textContent === h, handle);
  await page.waitForFunction(() => document.getElementById('help').textContent !== '');
}

async function openPage() {
  const page = await context.newPage();
  await page.goto(baseUrl);
  await page.locator('#logon').waitFor({ state: 'visible' });
  return page;
}

const text = (page, selector) => page.locator(selector).textContent();

test('own change: check, change, disconnect, log on under the new handle', async () => {
  const page = await openPage();
  await logOn(page, 'Carol Web', 'carol-pass');
  assert.match(await text(page, '#standing'), /^3 /);
  assert.match(await text(page, '#welcome'), /^<21\|/);
  assert.match(await text(page, '#help'), /^<27\|/);
  assert.equal(await page.locator('#forced').isVisible(), false);

  const cookie = (await context.cookies(baseUrl)).find((c) => c.name === 'vidirero_session');
  assert.ok(cookie.httpOnly, 'the session cookie is HttpOnly');
  assert.equal(cookie.sameSite, 'Strict');
  assert.equal(await page.evaluate(() => document.cookie), '', 'scripts cannot read the session');

  await page.fill('#own-new', 'Carol New');
  await page.click('#own-check');
  await page.waitForFunction(() => document.getElementById('outcome-summary').textContent.startsWith('Check'));
  assert.equal(await text(page, '#outcome-summary'), 'Check passed: Your handle would become Carol New.');

  await page.click('#own-change');
  await page.waitForFunction(() => document.getElementById('outcome-summary').textContent === 'Change made.');
  assert.match(await text(page, '#outcome-text'), /<61\|Carol New\|disconnected>/);
  await page.locator('#logon').waitFor({ state: 'visible' });
  assert.equal(await text(page, '#message'), 'Disconnected. Log on under your new handle.');

  await logOn(page, 'Carol New', 'carol-pass');
  await page.click('#logoff-button');
  await page.locator('#logon').waitFor({ state: 'visible' });
  assert.equal(await text(page, '#message'), 'Logged off.');
  await page.close();
});

test('refused change: the refusal and its reason are shown, nothing changes', async () => {
  const page = await openPage();
  await logOn(page, 'Dave Web', 'dave-pass');
  await page.fill('#own-new', 'X');
  await page.click('#own-change');
  await page.locator('#reason-box').waitFor({ state: 'visible' });
  assert.equal(await text(page, '#outcome-summary'), 'Change refused.');
  assert.match(await text(page, '#outcome-text'), /<47\|X>/);
  assert.match(await text(page, '#reason'), /<47\|X>/);
  assert.equal(await text(page, '#handle'), 'Dave Web');
  await page.click('#logoff-button');
  await page.locator('#logon').waitFor({ state: 'visible' });
  await page.close();
});

test('a wrong password is refused with a clear text', async () => {
  const page = await openPage();
  await page.fill('#logon-handle', 'Dave Web');
  await page.fill('#logon-password', 'not-his');
  await page.click('#logon-button');
  await page.waitForFunction(() => document.getElementById('message').textContent !== '');
  assert.equal(await text(page, '#message'), 'Handle or password not accepted.');
  assert.equal(await page.locator('#board').isVisible(), false);
  await page.close();
});

test('forced change by the sysop', async () => {
  const page = await openPage();
  await logOn(page, 'Sysop', 'sysop-pass');
  assert.match(await text(page, '#standing'), /^4 /);
  await page.locator('#forced').waitFor({ state: 'visible' });
  await page.fill('#forced-old', 'erin web');
  await page.fill('#forced-new', 'Erin Forced');
  await page.click('#forced-check');
  await page.waitForFunction(() => document.getElementById('outcome-summary').textContent.startsWith('Check'));
  assert.equal(await text(page, '#outcome-summary'), 'Check passed: Erin Web would become Erin Forced.');
  await page.click('#forced-change');
  await page.waitForFunction(() => document.getElementById('outcome-summary').textContent === 'Change made.');
  assert.match(await text(page, '#outcome-text'), /<75>\s*$/);
  await page.click('#logoff-button');
  await page.close();
});
