// web_terminal.test.mjs -- the browser terminal (terminal.html and the
// WebSocket /api/terminal) against a board of its own.
//
// The whole board in the browser: logon, the host menu and the handle
// changer's dialogue through an own change to the re-log, photographed
// mid-dialogue at 1280 and 375 pixels wide (into screenshots/ beside this
// file in the build tree) and checked with axe-core there; the window size
// the page reports pages READ; a telnet caller and a browser terminal count
// together against the per-address cap of lines not logged on; and a table
// of WebSocket requests that break the web side's rules (Host, Origin,
// cookie, token), each refused with its HTTP answer.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { connect } from 'node:net';
import { join } from 'node:path';
import { startBoard, seriousViolations } from './board_fixture.mjs';

const MESSAGES = Array.from({ length: 10 }, (_, i) => `mail "Dan Term" Sysop "Note ${i + 1}" "text ${i + 1}"`);
const SEED = [
  'option 6 0',
  'account Sysop password=sysop-pass keys=SYSOP',
  'account "Carol Term" password=carol-pass credits=500',
  'account "Dan Term" password=dan-pass credits=500',
  ...MESSAGES,
].join('\n');
// Two lines not logged on per address, so that the cap is quickly reached;
// room for the browser's idle connections beside the test's own.
const SETTINGS = 'unauthenticated_per_address = 2\nhttp_connections_per_address = 32\n';
const WIDTHS = [{ width: 1280, height: 800 }, { width: 375, height: 740 }];
const SCREENSHOT_DIR = join(process.cwd(), 'screenshots');

let board;

before(async () => {
  mkdirSync(SCREENSHOT_DIR, { recursive: true });
  board = await startBoard({ seed: SEED, settings: SETTINGS });
});

after(async () => {
  if (board) await board.stop();
});

// What the terminal on PAGE shows, a line per row.
function screen(page) {
  return page.evaluate(() => [...document.querySelectorAll('.xterm-rows > div')]
    .map((row) => row.textContent.replace(/\u00a0/g, ' ').trimEnd())
    .join('\n'));
}

// Waits until the terminal on PAGE shows TEXT, wherever its rows wrap it
// (blanks and line ends are not compared).
async function see(page, text) {
  try {
    await page.waitForFunction((wanted) => [...document.querySelectorAll('.xterm-rows > div')]
      .map((row) => row.textContent).join('').replace(/\s/g, '').includes(wanted.replace(/\s/g, '')),
    text, { timeout: 10000 });
  } catch {
    assert.fail(`the terminal never showed ${JSON.stringify(text)}; it shows:\n${await screen(page)}`);
  }
}

// Types LINE and Return into the terminal on PAGE.
async function type(page, line) {
  await page.keyboard.type(line);
  await page.keyboard.press('Enter');
}

async function openTerminal(size = WIDTHS[0]) {
  const page = await board.context.newPage();
  await page.setViewportSize(size);
  await page.goto(`${board.baseUrl}terminal.html`);
  await page.locator('.xterm-helper-textarea').waitFor({ state: 'attached' });
  return page;
}

// A telnet caller from this machine at the logon prompt; resolves to his socket.
function telnetCaller() {
  return new Promise((resolve, reject) => {
    const socket = connect(board.telnetPort, '127.0.0.1');
    let heard = '';
    socket.setTimeout(10000, () => socket.destroy(new Error('no logon prompt over telnet')));
    socket.on('error', reject);
    socket.on('data', (chunk) => {
      heard += chunk.toString('latin1');
      if (heard.includes('Handle (NEW to sign up): ')) {
        socket.setTimeout(0);
        resolve(socket);
      }
    });
  });
}

test('lines not logged on count against one cap per address, telnet and browser together', async () => {
  const callers = [await telnetCaller(), await telnetCaller()];
  const page = await openTerminal();
  await see(page, 'Too many connections from your address have not logged on.');
  await page.locator('#terminal-status').filter({ hasText: 'closed the connection' }).waitFor();
  callers.pop().destroy();
  // The board counts the caller out once it has seen him go: call again until it has.
  const deadline = Date.now() + 10000;
  for (;;) {
    await page.reload();
    try {
      await page.waitForFunction(() => document.querySelector('.xterm-rows')?.textContent.includes('Handle'), null,
        { timeout: 2000 });
      break;
    } catch {
      assert.ok(Date.now() < deadline, `a browser terminal is still refused:\n${await screen(page)}`);
    }
  }
  await page.close();
  callers.pop().destroy();
});

test('the whole board in the browser: logon, menu and the handle changer up to the re-log', async () => {
  const page = await openTerminal();
  await see(page, 'Welcome to the VIDIRERO board.');
  await see(page, 'Handle (NEW to sign up): ');
  await page.locator('#terminal-status').filter({ hasText: 'Connected' }).waitFor();
  await type(page, 'Carol Term');
  await see(page, 'Password: ');
  await type(page, 'carol-pass');
  await see(page, 'Hello, Carol Term.');
  assert.ok(!(await screen(page)).includes('carol-pass'), 'the password is not echoed');
  await see(page, 'Choice: ');
  await type(page, 'ENTER');
  await see(page, '<31>');
  await type(page, 'Y');
  await see(page, '<42>');
  await type(page, 'carol renamed');
  await see(page, '<51|Carol Renamed>');

  // Mid-dialogue, at each width: photographed and checked with axe-core.
  for (const size of WIDTHS) {
    await page.setViewportSize(size);
    await page.waitForTimeout(200);  // the terminal fits itself to the window
    assert.ok(await page.locator('#terminal').isVisible());
    await page.screenshot({ path: join(SCREENSHOT_DIR, `terminal-dialogue-${size.width}.png`) });
    assert.deepEqual(await seriousViolations(page), [], `axe-core on the terminal at ${size.width} px`);
  }

  await type(page, 'Y');
  await see(page, '<60|Carol Renamed>');
  await type(page, 'ok');
  await see(page, 'Log on with your new handle and your password.');
  await see(page, 'Handle (NEW to sign up): ');
  await type(page, 'Carol Renamed');
  await type(page, 'carol-pass');
  await see(page, 'Hello, Carol Renamed.');
  await type(page, 'OFF');
  await see(page, 'Goodbye.');
  await page.locator('#terminal-status').filter({ hasText: 'closed the connection' }).waitFor();
  await page.close();
});

test('the window size the page reports pages READ', async () => {
  const page = await board.context.newPage();
  await page.goto(board.baseUrl);
  // A terminal of 80 columns and 8 rows, spoken to through the page's own WebSocket.
  const transcript = await page.evaluate(async () => {
    const { token } = await (await fetch('/api/session')).json();
    const socket = new WebSocket(`ws://${location.host}/api/terminal?token=${encodeURIComponent(token)}`);
    let heard = '';
    let waiting = null;
    socket.onmessage = (event) => {
      heard += event.data;
      if (waiting && heard.includes(waiting.text)) waiting.resolve();
    };
    const hear = (text) => new Promise((resolve, reject) => {
      if (heard.includes(text)) return resolve();
      waiting = { text, resolve };
      setTimeout(() => reject(new Error(`never heard ${text}: ${heard}`)), 10000);
    });
    await new Promise((resolve, reject) => {
      socket.onopen = resolve;
      socket.onclose = () => reject(new Error('the board closed the WebSocket before it opened'));
    });
    socket.send(new Uint8Array([0, 80, 0, 8]).buffer);
    await hear('Handle (NEW to sign up): ');
    socket.send('Dan Term\r');
    await hear('Password: ');
    socket.send('dan-pass\r');
    await hear('Choice: ');
    heard = '';
    socket.send('READ\r');
    await hear('More? (Y/n/q)');
    socket.send('q\r');
    socket.close();
    return heard;
  });
  const shown = transcript.slice(transcript.indexOf('READ\r\n') + 'READ\r\n'.length, transcript.indexOf('More?'));
  assert.equal(shown.split('\r\n').length - 1, 7, `a page fills the 8 rows but the prompt's:\n${shown}`);
  await page.close();
});

// Sends a WebSocket handshake for TARGET with HEADERS and returns the
// status code of the board's answer.
function handshakeStatus(target, headers) {
  return new Promise((resolve, reject) => {
    const socket = connect(board.httpPort, '127.0.0.1');
    let answer = '';
    socket.setTimeout(5000, () => socket.destroy(new Error('no answer to the handshake')));
    socket.on('data', (chunk) => {
      answer += chunk;
      if (answer.includes('\r\n\r\n')) {
        socket.destroy();
        resolve(Number(answer.split(' ')[1]));
      }
    });
    socket.on('error', reject);
    const lines = Object.entries(headers).filter(([, value]) => value !== undefined).map(([k, v]) => `${k}: ${v}`);
    socket.write(`GET ${target} HTTP/1.1\r\n${lines.join('\r\n')}\r\n\r\n`);
  });
}

test('the WebSocket keeps the web side\'s rules: Host, Origin, cookie and token', async () => {
  const response = await fetch(`${board.baseUrl}api/session`);
  const { token } = await response.json();
  const cookie = response.headers.get('set-cookie').split(';')[0];
  const host = `127.0.0.1:${board.httpPort}`;
  const upgrade = {
    Host: host, Upgrade: 'websocket', Connection: 'Upgrade', 'Sec-WebSocket-Version': '13',
    'Sec-WebSocket-Key': 'dGhlIHNhbXBsZSBub25jZQ==', Origin: `http://${host}`, Cookie: cookie,
  };
  const terminal = `/api/terminal?token=${token}`;
  const cases = [
    { what: 'a visitor with his cookie and token', target: terminal, headers: {}, status: 101 },
    { what: 'no cookie', target: terminal, headers: { Cookie: undefined }, status: 401 },
    { what: 'a cookie of no visitor', target: terminal, headers: { Cookie: 'vidirero_session=00' }, status: 401 },
    { what: 'no token', target: '/api/terminal', headers: {}, status: 403 },
    { what: 'a wrong token', target: '/api/terminal?token=00', headers: {}, status: 403 },
    { what: 'a foreign Origin', target: terminal, headers: { Origin: 'http://elsewhere.example' }, status: 403 },
    { what: 'a foreign Host', target: terminal, headers: { Host: 'elsewhere.example' }, status: 400 },
    { what: 'a WebSocket elsewhere', target: `/api/session?token=${token}`, headers: {}, status: 404 },
    { what: 'the terminal without the upgrade', target: terminal,
      headers: { Upgrade: undefined, Connection: 'close' }, status: 426 },
  ];
  for (const { what, target, headers, status } of cases) {
    const answered = await handshakeStatus(target, { ...upgrade, ...headers }).catch((error) => `${error.message}`);
    assert.equal(answered, status, what);
  }
  assert.ok((await fetch(board.baseUrl)).ok, 'the board serves on');
});
