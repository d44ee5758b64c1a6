// web_https.test.mjs -- the page and the browser terminal over HTTPS, on a
// board of its own with the self-signed certificate it makes at its first
// start (the browser trusts that certificate's key, and only it).
//
// The certificate the board serves is the one in its data directory, and
// the fingerprint it shows at start is that certificate's; a logon on the
// page over https sets a Secure cookie and every answer carries HSTS,
// while plain http on the same board sends neither; the browser terminal
// runs over wss:; a TLS 1.1 hello is refused (and named on the console)
// while TLS 1.2 is served; with http_redirects (a board of its own) a
// plain request gets the https address.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { statSync } from 'node:fs';
import { join } from 'node:path';
import { connect } from 'node:tls';
import { startBoard } from './board_fixture.mjs';

const SEED = `
option 6 0
account Sysop password=sysop-pass keys=SYSOP
account "Carol Tls" password=carol-pass credits=500
account "Dan Tls" password=dan-pass credits=500
`;

let board;

before(async () => {
  board = await startBoard({ seed: SEED, https: true });
});

after(async () => {
  if (board) await board.stop();
});

// A TLS connection to the board's https port limited to VERSION; resolves
// to { protocol, fingerprint } or { error }.
function tlsHello(version) {
  return new Promise((resolve) => {
    const socket = connect({
      host: '127.0.0.1', port: board.httpsPort, minVersion: version, maxVersion: version,
      ciphers: 'DEFAULT@SECLEVEL=0', rejectUnauthorized: false,
    }, () => {
      const answer = { protocol: socket.getProtocol(), fingerprint: socket.getPeerCertificate().fingerprint256 };
      socket.end();
      resolve(answer);
    });
    socket.on('error', (error) => resolve({ error: error.code }));
  });
}

test('the certificate served is the one made at start, under the fingerprint shown', async () => {
  const shown = board.output().match(/HTTPS certificate SHA256 ([0-9A-F:]+)/);
  assert.ok(shown, `the board shows its certificate's fingerprint:\n${board.output()}`);
  assert.equal(shown[1], board.certificate.fingerprint256);
  const served = await tlsHello('TLSv1.2');
  assert.equal(served.protocol, 'TLSv1.2');
  assert.equal(served.fingerprint, board.certificate.fingerprint256);
  assert.ok(board.certificate.checkIP('127.0.0.1'), 'the certificate names 127.0.0.1');
  for (const file of ['https_certificate.pem', 'https_key.pem']) {
    assert.equal(statSync(join(board.dataDir, file)).mode & 0o777, 0o600, `${file} is the sysop's alone`);
  }
});

test('TLS 1.1 is refused, and the console names the address', async () => {
  const old = await tlsHello('TLSv1.1');
  assert.equal(old.error, 'ERR_SSL_TLSV1_ALERT_PROTOCOL_VERSION', 'the board answers a TLS 1.1 hello with an alert');
  const deadline = Date.now() + 5000;
  while (!/HTTPS REFUSED: 127\.0\.0\.1: TLS handshake failed/.test(board.output())) {
    assert.ok(Date.now() < deadline, `no refusal on the console:\n${board.output()}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  assert.equal((await tlsHello('TLSv1.3')).protocol, 'TLSv1.3', 'the board serves on');
});

test('over https the cookie is Secure and HSTS is sent; over plain http neither', async () => {
  const page = await board.context.newPage();
  const response = await page.goto(board.baseUrl);
  assert.equal(response.headers()['strict-transport-security'], 'max-age=31536000');
  await page.fill('#logon-handle', 'Carol Tls');
  await page.fill('#logon-password', 'carol-pass');
  const [logon] = await Promise.all([
    page.waitForResponse((r) => r.url().endsWith('/api/logon')),
    page.click('#logon-button'),
  ]);
  assert.equal(logon.headers()['strict-transport-security'], 'max-age=31536000');
  await page.locator('#board').waitFor({ state: 'visible' });
  const cookies = await board.context.cookies(board.baseUrl);
  const session = cookies.find((c) => c.name === 'vidirero_session');
  assert.ok(session, 'the page holds its session cookie');
  assert.equal(session.secure, true, 'the session cookie is Secure');
  assert.equal(session.httpOnly, true);
  await page.close();

  const plain = await fetch(`${board.plainUrl}api/session`);
  assert.equal(plain.headers.get('strict-transport-security'), null, 'no HSTS over plain http');
  assert.doesNotMatch(plain.headers.get('set-cookie'), /Secure/);
});

test('the browser terminal runs over wss:', async () => {
  const page = await board.context.newPage();
  const socket = new Promise((resolve) => page.on('websocket', resolve));
  await page.goto(`${board.baseUrl}terminal.html`);
  assert.match((await socket).url(), new RegExp(`^wss://127\\.0\\.0\\.1:${board.httpsPort}/api/terminal\\?`));
  await page.locator('.xterm-helper-textarea').waitFor({ state: 'attached' });
  const shows = (text) => page.waitForFunction((wanted) => document.querySelector('.xterm-rows')?.textContent
    .replace(/\s/g, '').includes(wanted.replace(/\s/g, '')), text, { timeout: 10000 });
  await shows('Handle (NEW to sign up):');
  await page.keyboard.type('Dan Tls');
  await page.keyboard.press('Enter');
  await shows('Password:');
  await page.keyboard.type('dan-pass');
  await page.keyboard.press('Enter');
  await shows('Hello, Dan Tls.');
  await page.close();
});

test('with http_redirects plain http answers with the https address', async () => {
  const redirecting = await startBoard({ seed: SEED, settings: 'http_redirects = yes\n', https: true });
  try {
    const response = await fetch(`${redirecting.plainUrl}terminal.html?x=1`, { redirect: 'manual' });
    assert.equal(response.status, 308);
    assert.equal(response.headers.get('location'), `https://127.0.0.1:${redirecting.httpsPort}/terminal.html?x=1`);
  } finally {
    await redirecting.stop();
  }
});
