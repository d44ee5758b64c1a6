// web_page.test.mjs -- the board's web page in a real browser.
//
// Starts a board of its own (board_fixture.mjs: free loopback ports, a
// temporary data directory, a small seed and probe texts <N|arg|...>, so
// that texts are checked by message number), then drives Debian's chromium
// through playwright-core: an own handle change confirmed with its price
// and the balance, its success screen and the log-on under the new handle,
// a refused change shown once, sign-up, a forced change by the sysop, one
// change under way at a time, UTF-8 handles, a throttled log-on counting
// down (on a board of its own with a short delay) and where the focus lands
// after each screen change and in each confirmation.  The screens that
// matter are photographed at 1280 and 375 pixels wide (into screenshots/ beside this file in the build tree) and
// checked with axe-core: a violation of impact serious or critical fails.
// A table of malformed and foreign requests, sent as raw bytes, checks that
// each gets its 4xx answer and the board lives on.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { connect } from 'node:net';
import { join } from 'node:path';
import { startBoard, seriousViolations } from './board_fixture.mjs';

const SEED = `
option 6 0
account Sysop password=sysop-pass keys=SYSOP
account "Carol Web" password=carol-pass credits=500
account "Dave Web" password=dave-pass credits=500
account "Erin Web" password=erin-pass credits=500
account "Fay Web" password=fay-pass credits=500
account "Gus Broke" password=gus-pass credits=0
account "Jo Exact" password=jo-pass credits=100
account "Zoë Web" password=zoe-pass credits=500
account "Ida Web" password=ida-pass credits=500
account "Hana Web" password=hana-pass credits=500
account "Ivan Web" password=ivan-pass credits=500
account "Kim Web" password=kim-pass credits=500
account "Max Sysop" password=max-pass keys=SYSOP
`;

const SCREENSHOT_DIR = join(process.cwd(), 'screenshots');
const WIDTHS = [{ width: 1280, height: 800 }, { width: 375, height: 740 }];

let board;
let context;
let baseUrl;

before(async () => {
  board = await startBoard({ seed: SEED });
  ({ context, baseUrl } = board);
  mkdirSync(SCREENSHOT_DIR, { recursive: true });
});

after(async () => {
  if (board) await board.stop();
});

async function logOn(page, handle, password) {
  await page.fill('#logon-handle', handle);
  await page.fill('#logon-password', password);
  await page.click('#logon-button');
  await page.locator('#board').waitFor({ state: 'visible' });
  await page.waitForFunction((h) => document.getElementById('handle').textContent === h, handle.trim());
  await page.waitForFunction(() => document.getElementById('help').textContent !== '');
}

async function openPage() {
  const page = await context.newPage();
  await page.goto(baseUrl);
  await page.locator('#logon').waitFor({ state: 'visible' });
  return page;
}

const text = (page, selector) => page.locator(selector).textContent();

// Photographs PAGE as NAME at each width and checks it with axe-core; the
// page is left at desktop width.
async function capture(page, name) {
  for (const size of [...WIDTHS].reverse()) {
    await page.setViewportSize(size);
    await page.screenshot({ path: join(SCREENSHOT_DIR, `${name}-${size.width}.png`) });
    assert.deepEqual(await seriousViolations(page), [], `axe-core on ${name} at ${size.width} px`);
  }
}

// Asserts that the element with the id ID gets the focus (soon: some
// outcomes read the standing again before the focus moves); WHAT names the
// moment.
async function assertFocus(page, id, what) {
  await page.waitForFunction((i) => document.activeElement?.id === i, id, { timeout: 2000 }).catch(() => {});
  assert.equal(await page.evaluate(() => document.activeElement?.id), id, what);
}

// Whether the element SELECTOR is wholly inside PAGE's viewport.
async function inView(page, selector) {
  return page.locator(selector).evaluate((element) => {
    const box = element.getBoundingClientRect();
    return box.top >= 0 && box.bottom <= window.innerHeight && box.height > 0;
  });
}
test('own change: plain words, a confirmation with price and balance, a success screen that stays', async () => {
  const page = await openPage();
  await page.setViewportSize(WIDTHS[0]);
  await capture(page, 'logon');
  // A blank after the handle (phone keyboards add one) is no part of it.
  await logOn(page, 'Carol Web ', 'carol-pass');
  assert.equal(await text(page, '#standing'), 'You may change your handle.');
  assert.equal(await text(page, '#balance'), 'You have 500 credits.');
  assert.equal(await text(page, '#price'), 'A handle change costs you 100 credits; 400 credits will be left.');
  assert.match(await text(page, '#welcome'), /^<21\|/);
  assert.match(await text(page, '#help'), /^<27\|/);
  assert.equal(await page.locator('#forced').isVisible(), false);

  const cookie = (await context.cookies(baseUrl)).find((c) => c.name === 'vidirero_session');
  assert.ok(cookie.httpOnly, 'the session cookie is HttpOnly');
  assert.equal(cookie.sameSite, 'Strict');
  assert.equal(await page.evaluate(() => document.cookie), '', 'scripts cannot read the session');

  // On a phone the outcome shows beside the buttons, in view, announced.
  await page.setViewportSize(WIDTHS[1]);
  await page.fill('#own-new', 'Carol New');
  await page.click('#own-check');
  await page.waitForFunction(() => document.querySelector('#own-outcome .summary').textContent.startsWith('Check'));
  assert.equal(await text(page, '#own-outcome .summary'), 'Check passed: Your handle would become Carol New.');
  // A small phone's window (375 by 560 once the browser's bars are drawn).
  await page.setViewportSize({ width: 375, height: 560 });
  assert.ok(await inView(page, '#own-outcome .summary'), 'the outcome is in view at 375 px');
  assert.equal(await page.locator('#own-outcome').getAttribute('aria-live'), 'polite');
  await page.setViewportSize(WIDTHS[0]);

  // A paid change asks first, with the price and the balance; No changes nothing.
  await page.click('#own-change');
  await page.locator('#confirm').waitFor({ state: 'visible' });
  assert.equal(await text(page, '#confirm-title'), 'Change your handle to Carol New?');
  assert.equal(await text(page, '#confirm-price'), 'This change costs 100 credits. 400 credits will be left.');
  assert.equal(await text(page, '#confirm-balance'), 'You have 500 credits.');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'confirm-no', 'the focus on the safe choice');
  await capture(page, 'confirmation');
  await page.click('#confirm-no');
  await page.waitForFunction(() => document.querySelector('#own-outcome .summary').textContent === 'Nothing was changed.');
  assert.equal(await text(page, '#handle'), 'Carol Web');

  await page.click('#own-change');
  await page.locator('#confirm').waitFor({ state: 'visible' });
  await page.click('#confirm-yes');
  await page.locator('#success').waitFor({ state: 'visible' });
  await assertFocus(page, 'success-title', 'the success screen');
  assert.equal(await text(page, '#success-handle'), 'Carol New');
  assert.match(await text(page, '#success-text'), /<61\|Carol New\|disconnected>/);
  assert.match(await text(page, '#success-text'), /\n100 credits were charged; 400 credits left\.$/);
  const logOnButton = page.locator('#success-logon');
  await page.waitForFunction(() => !document.getElementById('success-logon').disabled);
  assert.equal(await logOnButton.textContent(), 'Log on as Carol New');
  // The success screen stays until the visitor moves on.
  await page.waitForTimeout(1500);
  assert.ok(await page.locator('#success').isVisible(), 'the success screen is still shown');
  assert.equal(await page.locator('#logon').isVisible(), false);
  await capture(page, 'success');

  await logOnButton.click();
  await page.locator('#logon').waitFor({ state: 'visible' });
  assert.equal(await page.inputValue('#logon-handle'), 'Carol New');
  await assertFocus(page, 'logon-password', 'the log-on screen with the new handle filled in');
  await logOn(page, 'Carol New', 'carol-pass');
  assert.equal(await text(page, '#balance'), 'You have 400 credits.');
  await page.click('#logoff-button');
  await page.locator('#logon').waitFor({ state: 'visible' });
  assert.equal(await text(page, '#message'), 'Logged off.');
  await page.close();
});

test('refused change: the refusal is shown once, beside the buttons, and nothing changes', async () => {
  const page = await openPage();
  await page.setViewportSize(WIDTHS[0]);
  await logOn(page, 'Dave Web', 'dave-pass');
  await page.fill('#own-new', 'X');
  await page.click('#own-change');
  await page.waitForFunction(() => document.querySelector('#own-outcome .summary').textContent !== '');
  assert.equal(await text(page, '#own-outcome .summary'), 'Not changed.');
  assert.match(await text(page, '#own-outcome .text'), /^<47\|X>$/);
  assert.equal((await page.content()).match(/&lt;47\|X&gt;/g).length, 1, 'the refusal is shown once');
  assert.equal(await page.locator('#confirm').isVisible(), false, 'no confirmation for a refused change');
  assert.equal(await text(page, '#handle'), 'Dave Web');
  await capture(page, 'refusal');

  // A handle longer than a client request can carry is refused whole, in
  // the handle changer's words with its limit, and nothing is charged.
  const long = 'Alice With A Very Long New Handle Name';
  await page.fill('#own-new', long);
  assert.equal(await page.inputValue('#own-new'), long, 'the field keeps all that was typed');
  await page.click('#own-check');
  await page.waitForFunction(() => document.querySelector('#own-outcome .summary').textContent === 'Check refused.');
  assert.equal(await text(page, '#own-outcome .text'), `<46|${long}|29>`);
  await page.fill('#own-new', `${long} Zoë`);
  await page.click('#own-change');
  await page.waitForFunction(() => document.querySelector('#own-outcome .text').textContent.endsWith('Zoë|29>'));
  assert.equal(await page.locator('#confirm').isVisible(), false, 'no confirmation for a refused change');
  assert.equal(await text(page, '#balance'), 'You have 500 credits.');
  await page.click('#logoff-button');
  await page.locator('#logon').waitFor({ state: 'visible' });
  await page.close();
});

// The handle changer asks for more than the price: with exactly the price,
// as with none, the page says so before a handle is typed, offers no
// change, and no text of the page says otherwise.
test('a user who cannot pay sees so, and his balance, before he tries', async () => {
  const page = await openPage();
  for (const [handle, password, credits] of [['Gus Broke', 'gus-pass', 0], ['Jo Exact', 'jo-pass', 100]]) {
    await logOn(page, handle, password);
    assert.equal(await text(page, '#standing'), 'You cannot pay for a handle change now.', handle);
    assert.equal(await text(page, '#balance'), `You have ${credits} credits.`, handle);
    const why = `You cannot pay for a handle change: it takes more than 100 credits, and you have ${credits}.`;
    assert.equal(await text(page, '#price'), why, handle);
    assert.equal(await text(page, '#help'), why, `${handle}: no help saying he may change`);
    assert.ok(await page.locator('#own-change').isDisabled(), handle);
    await page.click('#logoff-button');
    await page.locator('#logon').waitFor({ state: 'visible' });
  }
  await page.close();
});

test('sign-up on the page, under the terminal\'s rules', async () => {
  const page = await openPage();
  assert.equal(await page.locator('#signup-form').isVisible(), false, 'the sign-up form waits until asked for');
  await page.click('#signup-open');
  await page.locator('#signup-form').waitFor({ state: 'visible' });
  const signUp = async (handle, password, again) => {
    await page.fill('#signup-handle', handle);
    await page.fill('#signup-password', password);
    await page.fill('#signup-again', again);
    await page.click('#signup-button');
  };
  const cases = [
    ['ab', 'new-pass', 'new-pass', 'A handle has 3 to 29 characters.'],
    ['Bad#Name', 'new-pass', 'new-pass', "The character '#' cannot stand in a handle."],
    ['dave web', 'new-pass', 'new-pass', 'The handle Dave Web is taken.'],
    ['Hal Web', 'abc', 'abc', 'A password has 4 to 100 characters.'],
    ['Hal Web', 'new-pass', 'other', 'The two passwords do not match.'],
  ];
  for (const [handle, password, again, refusal] of cases) {
    await page.evaluate(() => { document.getElementById('message').textContent = ''; });
    await signUp(handle, password, again);
    await page.waitForFunction(() => document.getElementById('message').textContent !== '');
    assert.equal(await text(page, '#message'), refusal, handle);
  }
  await signUp('  hal   web ', 'new-pass', 'new-pass');
  await page.locator('#board').waitFor({ state: 'visible' });
  await page.waitForFunction(() => document.getElementById('handle').textContent === 'Hal Web');
  await assertFocus(page, 'own-new', 'the board after sign-up');
  await page.click('#logoff-button');
  await page.locator('#logon').waitFor({ state: 'visible' });
  await logOn(page, 'Hal Web', 'new-pass');
  await page.click('#logoff-button');
  await page.close();
});

test('the page is UTF-8: a handle with a non-ASCII letter logs on and shows as it is', async () => {
  const page = await openPage();
  const response = await page.request.get(baseUrl);
  assert.equal(response.headers()['content-type'], 'text/html; charset=utf-8');
  await logOn(page, 'Zoë Web ', 'zoe-pass');
  assert.equal(await text(page, '#handle'), 'Zoë Web');
  await page.click('#logoff-button');
  await page.close();
});

test('every text field is at 16 px or more, so that a phone does not zoom in on it', async () => {
  const page = await openPage();
  for (const size of WIDTHS) {
    await page.setViewportSize(size);
    const small = await page.locator('input').evaluateAll((inputs) =>
      inputs.filter((i) => parseFloat(getComputedStyle(i).fontSize) < 16).map((i) => i.id));
    assert.deepEqual(small, [], `fields below 16 px at ${size.width} px`);
  }
  await page.close();
});

test('the page has an icon', async () => {
  const response = await fetch(`${baseUrl}favicon.svg`);
  assert.equal(response.status, 200);
  assert.equal(response.headers.get('content-type'), 'image/svg+xml');
  const page = await openPage();
  assert.equal(await page.locator('link[rel=icon]').getAttribute('href'), 'favicon.svg');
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
  assert.equal(await text(page, '#standing'), "You may change your own handle and other users' handles, free of charge.");
  await page.locator('#forced').waitFor({ state: 'visible' });
  await page.fill('#forced-old', 'erin web');
  await page.fill('#forced-new', 'Erin Forced');
  await page.click('#forced-check');
  const summary = '#forced-outcome .summary';
  await page.waitForFunction((s) => document.querySelector(s).textContent.startsWith('Check'), summary);
  assert.equal(await text(page, summary), 'Check passed: Erin Web would become Erin Forced.');
  // Asked first, as at the terminal, naming both handles as stored; No
  // (where the focus starts) changes nothing.
  for (const answer of ['#confirm-no', '#confirm-yes']) {
    await page.click('#forced-change');
    await page.locator('#confirm').waitFor({ state: 'visible' });
    assert.equal(await text(page, '#confirm-title'), 'Change the handle of Erin Web to Erin Forced?');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'confirm-no');
    if (answer === '#confirm-no') await capture(page, 'forced-confirmation');
    await page.click(answer);
  }
  await page.waitForFunction((s) => document.querySelector(s).textContent === 'Change made.', summary);
  assert.match(await text(page, '#forced-outcome .text'), /<75>\s*$/);
  await page.click('#logoff-button');
  await page.close();
});

const PROPOSE_BUTTONS = ['#own-check', '#own-change', '#forced-check', '#forced-change'];

// Holds PAGE's /api/check requests until the returned function is called.
async function holdChecks(page) {
  let release;
  const held = new Promise((resolve) => { release = resolve; });
  await page.route('**/api/check', async (route) => {
    await held;
    await route.continue();
  });
  return release;
}

// The check and change requests PAGE sends from now on: { path, new_handle }.
function proposals(page) {
  const sent = [];
  page.on('request', (request) => {
    const { pathname } = new URL(request.url());
    if (pathname !== '/api/check' && pathname !== '/api/change') return;
    sent.push({ path: pathname, new_handle: new URLSearchParams(request.postData() ?? '').get('new_handle') });
  });
  return sent;
}

// Asks PAGE for every check and change it can be asked for now: both forms
// submitted by each of their buttons, and (unless a dialog holds the keys)
// Enter in the new-handle field.
async function askForEverything(page, { typing = true } = {}) {
  await page.evaluate(() => {
    for (const [form, buttons] of [['own-form', ['own-check', 'own-change']],
                                   ['forced-form', ['forced-check', 'forced-change']]]) {
      for (const button of buttons) document.getElementById(form).requestSubmit(document.getElementById(button));
    }
  });
  if (typing) await page.press('#own-new', 'Enter');
  await page.waitForTimeout(300);
}

test('one change at a time: nothing else is asked while one is answered or confirmed, and the change made is the one confirmed', async () => {
  const page = await openPage();
  await logOn(page, 'Ida Web', 'ida-pass');
  const sent = proposals(page);
  let release = await holdChecks(page);
  await page.fill('#own-new', '  ida   new ');
  const checkSent = page.waitForRequest('**/api/check');
  await page.click('#own-change');
  await checkSent;
  for (const button of PROPOSE_BUTTONS.slice(0, 2)) assert.ok(await page.locator(button).isDisabled(), button);
  assert.ok(await page.locator('#own-outcome .working').isVisible(), 'the box under way says why the buttons wait');
  await capture(page, 'waiting');
  await askForEverything(page);
  assert.deepEqual(sent.map((r) => r.path), ['/api/check'], 'no other request while the check is answered');

  release();
  await page.locator('#confirm').waitFor({ state: 'visible' });
  assert.equal(await text(page, '#confirm-title'), 'Change your handle to Ida New?');
  assert.ok(await page.locator('#own-change').isDisabled(), 'the buttons wait for the yes or no');
  await askForEverything(page, { typing: false });
  assert.deepEqual(sent.map((r) => r.path), ['/api/check'], 'no other request while the change is confirmed');
  await page.click('#confirm-no');
  await page.waitForFunction(() => document.querySelector('#own-outcome .summary').textContent === 'Nothing was changed.');
  assert.equal(await page.locator('#own-change').isDisabled(), false, 'the buttons are back once it is over');
  assert.equal(await page.locator('#own-outcome .working').isVisible(), false);

  release = await holdChecks(page);
  release();
  await page.click('#own-change');
  await page.locator('#confirm').waitFor({ state: 'visible' });
  await page.click('#confirm-yes');
  await page.locator('#success').waitFor({ state: 'visible' });
  assert.deepEqual(sent.map((r) => r.path), ['/api/check', '/api/check', '/api/change']);
  assert.equal(sent[2].new_handle, 'Ida New', 'the change asked for is the handle the confirmation showed');
  assert.equal(await text(page, '#success-handle'), 'Ida New');
  await page.close();
});

test('one change at a time: the sysop\'s forced check holds every button until it is answered', async () => {
  const page = await openPage();
  await logOn(page, 'Sysop', 'sysop-pass');
  const sent = proposals(page);
  const release = await holdChecks(page);
  await page.fill('#own-new', 'Sysop Own');
  await page.fill('#forced-old', 'fay web');
  await page.fill('#forced-new', 'Fay Held');
  const checkSent = page.waitForRequest('**/api/check');
  await page.click('#forced-check');
  await checkSent;
  for (const button of PROPOSE_BUTTONS) assert.ok(await page.locator(button).isDisabled(), button);
  assert.ok(await page.locator('#forced-outcome .working').isVisible());
  assert.equal(await page.locator('#own-outcome .working').isVisible(), false);
  await askForEverything(page);
  assert.deepEqual(sent.map((r) => r.path), ['/api/check']);
  release();
  const summary = '#forced-outcome .summary';
  await page.waitForFunction((s) => document.querySelector(s).textContent.startsWith('Check'), summary);
  assert.equal(await text(page, summary), 'Check passed: Fay Web would become Fay Held.');
  for (const button of PROPOSE_BUTTONS) assert.equal(await page.locator(button).isDisabled(), false, button);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'forced-check', 'the button that asked has the focus');
  await page.click('#logoff-button');
  await page.close();
});

// A visitor of the board's API without a browser, logged on as HANDLE:
// returns post(path, fields), which answers the parsed JSON.
async function apiVisitor(handle, password) {
  const first = await fetch(`${baseUrl}api/session`);
  const cookie = first.headers.get('set-cookie').split(';')[0];
  let { token } = await first.json();
  let session = cookie;
  const post = async (path, fields) => {
    const response = await fetch(`${baseUrl}${path}`, {
      method: 'POST',
      headers: { Cookie: session, 'X-Vidirero-Token': token },
      body: new URLSearchParams(fields),
    });
    const renewed = response.headers.get('set-cookie');
    if (renewed) session = renewed.split(';')[0];
    const answer = await response.json();
    if (answer.token) token = answer.token;
    return answer;
  };
  const logon = await post('api/logon', { handle, password });
  assert.equal(logon.handle, handle, logon.error);
  return post;
}

test('forced change: the user on line and the user away each learn his new handle', async () => {
  const sysop = await apiVisitor('Sysop', 'sysop-pass');
  const force = async (oldHandle, newHandle) => {
    const answer = await sysop('api/change', { old_handle: oldHandle, new_handle: newHandle });
    assert.equal(answer.code, 1, answer.text);
  };

  // On line: the notice comes with the log-off, on the log-on screen, first.
  const page = await openPage();
  await page.setViewportSize(WIDTHS[0]);
  await logOn(page, 'Hana Web', 'hana-pass');
  await force('Hana Web', 'Hana Moved');
  await page.locator('#farewell').waitFor({ state: 'visible', timeout: 15000 });
  assert.equal(await text(page, '#farewell-text'), '<70|Sysop|Hana Moved|disconnected>');
  assert.equal(await page.locator('#logon').isVisible(), true);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'farewell');
  await capture(page, 'forced-on-line');
  await logOn(page, 'Hana Moved', 'hana-pass');
  assert.equal(await page.locator('#farewell').isVisible(), false);
  await page.click('#logoff-button');

  // Away: the alert is shown at his next log-on under the old handle, once.
  await force('Ivan Web', 'Ivan Moved');
  await page.locator('#logon').waitFor({ state: 'visible' });
  await page.fill('#logon-handle', 'Ivan Web');
  await page.fill('#logon-password', 'ivan-pass');
  await page.click('#logon-button');
  await page.locator('#farewell').waitFor({ state: 'visible' });
  assert.match(await text(page, '#farewell-text'), /^<71\|Sysop\|[^|]+\|Ivan Moved>$/);
  assert.equal(await text(page, '#message'), "You could not log on: the board's message below says why.");
  await capture(page, 'forced-away');
  await page.fill('#logon-password', 'ivan-pass');
  await page.click('#logon-button');
  await page.waitForFunction(() => document.getElementById('message').textContent.startsWith('That handle'));
  assert.equal(await page.locator('#farewell').isVisible(), false, 'the alert is used up once shown');
  await logOn(page, 'Ivan Moved', 'ivan-pass');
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

test('the board itself drops the blanks around a handle at log-on', async () => {
  const first = await fetch(`${baseUrl}api/session`);
  const cookie = first.headers.get('set-cookie').split(';')[0];
  const { token } = await first.json();
  const headers = { Cookie: cookie, 'X-Vidirero-Token': token };
  const response = await fetch(`${baseUrl}api/logon`, {
    method: 'POST', headers, body: new URLSearchParams({ handle: ' Fay Web ', password: 'fay-pass' }),
  });
  const answer = await response.json();
  assert.equal(response.status, 200, answer.error);
  assert.equal(answer.handle, 'Fay Web');
  await fetch(`${baseUrl}api/logoff`, { method: 'POST', headers: { Cookie: cookie, 'X-Vidirero-Token': answer.token } });
});

test('focus: the first field after each screen change and outcome, the safe choice in each confirmation', async () => {
  const page = await openPage();
  await page.setViewportSize(WIDTHS[0]);
  await assertFocus(page, 'logon-handle', 'the log-on screen');
  await page.click('#signup-open');
  await assertFocus(page, 'signup-handle', 'the sign-up form opened');
  await logOn(page, 'Kim Web', 'kim-pass');
  await assertFocus(page, 'own-new', 'the board after log-on');
  await page.reload();
  await page.locator('#board').waitFor({ state: 'visible' });
  await assertFocus(page, 'own-new', 'the board on a reload while logged on');

  // Each outcome, and the paid change's confirmation answered No: a passed
  // check leaves the focus on its button (Change comes next), any other
  // outcome moves it to the field to type again.
  const summary = '#own-outcome .summary';
  for (const [handle, button, outcome, field] of [
    ['X', '#own-check', 'Check refused.', 'own-new'],
    ['Kim Fresh', '#own-check', 'Check passed: Your handle would become Kim Fresh.', 'own-check'],
    ['X', '#own-change', 'Not changed.', 'own-new'],
    ['Kim Fresh', '#own-change', 'Nothing was changed.', 'own-new'],
  ]) {
    await page.fill('#own-new', handle);
    await page.click(button);
    if (outcome === 'Nothing was changed.') {
      await page.locator('#confirm').waitFor({ state: 'visible' });
      await assertFocus(page, 'confirm-no', 'the paid change\'s confirmation');
      await page.click('#confirm-no');
    }
    await page.waitForFunction(([s, o]) => document.querySelector(s).textContent === o, [summary, outcome]);
    await assertFocus(page, field, `after "${outcome}"`);
  }
  await page.click('#logoff-button');
  await page.locator('#logon').waitFor({ state: 'visible' });
  await assertFocus(page, 'logon-handle', 'the log-on screen after log-off');

  // A forced change (by a second sysop: the first stays on line from an
  // earlier test): its confirmation, then the form's first field for the
  // next one.
  await logOn(page, 'Max Sysop', 'max-pass');
  await page.fill('#forced-old', 'kim web');
  await page.fill('#forced-new', 'Kim Forced');
  await page.click('#forced-change');
  await page.locator('#confirm').waitFor({ state: 'visible' });
  await assertFocus(page, 'confirm-no', 'the forced change\'s confirmation');
  await page.click('#confirm-yes');
  await page.waitForFunction(() => document.querySelector('#forced-outcome .summary').textContent === 'Change made.');
  await assertFocus(page, 'forced-old', 'after a forced change made');
  await page.click('#logoff-button');
  await page.close();
});

test('a throttled log-on counts the seconds down, and its button waits until then', async () => {
  // A board of its own: from the second failure on, a log-on waits 4 s.
  const throttled = await startBoard({
    seed: SEED,
    settings: 'logon_delay_seconds = 4\naccount_lockout_failures = 100\naddress_lockout_failures = 100\n',
  });
  try {
    const page = await throttled.context.newPage();
    await page.setViewportSize(WIDTHS[0]);
    await page.goto(throttled.baseUrl);
    await page.locator('#logon').waitFor({ state: 'visible' });
    const logons = [];
    page.on('request', (request) => {
      if (new URL(request.url()).pathname === '/api/logon') logons.push(request);
    });
    const attempt = async (password) => {
      await page.evaluate(() => { document.getElementById('message').textContent = ''; });
      await page.fill('#logon-handle', 'Dave Web');
      await page.fill('#logon-password', password);
      await page.click('#logon-button');
      await page.waitForFunction(() => document.getElementById('message').textContent !== '');
      return text(page, '#message');
    };
    for (const password of ['not-his', 'still-not']) {
      assert.equal(await attempt(password), 'Handle or password not accepted.');
      await assertFocus(page, 'logon-password', 'a refused log-on');
    }
    assert.equal(await attempt('dave-pass'), 'After a failed logon, please wait 4 seconds before trying again.');
    assert.ok(await page.locator('#logon-button').isDisabled(), 'the button waits');
    await assertFocus(page, 'logon-password', 'a throttled log-on');
    assert.match(await text(page, '#logon-wait'), /^You may log on again in [34] seconds\.$/);
    await capture(page, 'logon-throttled');
    const sent = logons.length;
    await page.fill('#logon-password', 'dave-pass');
    await page.press('#logon-password', 'Enter');
    await page.waitForTimeout(200);
    assert.equal(logons.length, sent, 'Enter sends no log-on while the button waits');

    // The countdown as it goes, each change of what is shown, to the end.
    const seen = await page.evaluate(() => new Promise((resolve) => {
      const states = [];
      const look = () => {
        const wait = document.getElementById('logon-wait');
        const held = document.getElementById('logon-button').disabled;
        const state = `${wait.hidden ? '' : wait.textContent}|${held ? 'held' : 'free'}`;
        if (states.at(-1) !== state) states.push(state);
        if (held) setTimeout(look, 50);
        else resolve(states);
      };
      look();
    }));
    assert.deepEqual(seen.slice(-4), [
      'You may log on again in 3 seconds.|held',
      'You may log on again in 2 seconds.|held',
      'You may log on again in 1 second.|held',
      '|free',
    ]);
    await logOn(page, 'Dave Web', 'dave-pass');
    await page.close();
  } finally {
    await throttled.stop();
  }
});
