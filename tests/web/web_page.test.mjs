// web_page.test.mjs -- the board's web page in a real browser.
//
// Starts the board binary (VIDIRERO_BOARD) on a free loopback port with a
// temporary data directory, a small seed and probe texts (<N|arg|...>, so
// that texts are checked by message number), then drives Debian's chromium
// through playwright-core: an own handle change followed by a log-on under
// the new handle, a refused change with the refusal reason, and a forced
// change by the sysop.  A table of malformed and foreign requests, sent as
// raw bytes, checks that each gets its 4xx answer and the board lives on.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync, rmSync } from 'node:fs';
import { createServer, connect } from 'node:net';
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

  // The browser CMake found, or the chromium on PATH.
  const executablePath = process.env.VIDIRERO_CHROMIUM
    || execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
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

// Sends RAW to the board and returns the status code of its answer.
function rawStatus(raw) {
  return new Promise((resolve, reject) => {
    const socket = connect(new URL(baseUrl).port, '127.0.0.1');
    let answer = '';
    socket.setTimeout(5000, () => socket.destroy(new Error('no answer')));
    socket.on('data', (chunk) => { answer += chunk; });
    socket.on('error', reject);
    socket.on('close', () => resolve(Number(answer.split(' ')[1])));
    socket.end(raw);
  });
}

test('malformed and foreign requests get 4xx answers', async () => {
  const host = `Host: ${new URL(baseUrl).host}\r\n`;
  const cases = [
    ['request line of one word', 'GARBAGE\r\n\r\n', 400],
    ['unknown method', `PUT / HTTP/1.1\r\n${host}\r\n`, 405],
    ['no Host header', 'GET / HTTP/1.1\r\n\r\n', 400],
    ['foreign Host header', 'GET / HTTP/1.1\r\nHost: evil.example:80\r\n\r\n', 400],
    ['escaped dots in the path', `GET /%2e%2e/etc/passwd HTTP/1.1\r\n${host}\r\n`, 400],
    ['hidden file', `GET /.git HTTP/1.1\r\n${host}\r\n`, 404],
    ['directory above the root', `GET /../CMakeLists.txt HTTP/1.1\r\n${host}\r\n`, 404],
    ['header too large', `GET / HTTP/1.1\r\n${host}X-Big: ${'a'.repeat(20000)}\r\n\r\n`, 431],
    ['body too large', `POST /api/check HTTP/1.1\r\n${host}Content-Length: 100000\r\n\r\n`, 413],
    ['chunked body', `POST /api/check HTTP/1.1\r\n${host}Transfer-Encoding: chunked\r\n\r\n`, 501],
    ['no session', `POST /api/logon HTTP/1.1\r\n${host}Content-Length: 0\r\n\r\n`, 401],
    ['cross-origin post', `POST /api/logon HTTP/1.1\r\n${host}Origin: http://evil.example\r\nContent-Length: 0\r\n\r\n`, 403],
    ['unknown API request', `GET /api/nothing HTTP/1.1\r\n${host}Cookie: vidirero_session=00\r\n\r\n`, 401],
  ];
  for (const [name, raw, status] of cases) {
    assert.equal(await rawStatus(raw), status, name);
  }
  const session = await (await fetch(`${baseUrl}api/session`)).json();
  assert.equal(session.signed_on, false, 'the board still answers');
});

test('log-on without the anti-forgery token is refused', async () => {
  const first = await fetch(`${baseUrl}api/session`);
  const cookie = first.headers.get('set-cookie').split(';')[0];
  const response = await fetch(`${baseUrl}api/logon`, {
    method: 'POST',
    headers: { Cookie: cookie, 'X-Vidirero-Token': '0'.repeat(32) },
    body: new URLSearchParams({ handle: 'Dave Web', password: 'dave-pass' }),
  });
  assert.equal(response.status, 403);
  assert.match((await response.json()).error, /anti-forgery token/);
});
