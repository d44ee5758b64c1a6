// board_fixture.mjs -- a board of its own for a browser test: the board
// binary (VIDIRERO_BOARD) on free loopback ports with a temporary data
// directory, a seed, probe texts (<N|arg|...>) and the given settings, and
// Debian's chromium (VIDIRERO_CHROMIUM, else the one on PATH) driven by
// playwright-core; and the axe-core check of a page.
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { createHash, X509Certificate } from 'node:crypto';
import { mkdtempSync, readFileSync, writeFileSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

const CHROMIUM_ARGS = [
  '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

// A free loopback TCP port.
export function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Starts a board seeded with SEED and the `key = value` lines SETTINGS,
// waits until it serves its page and opens a browser.  Returns the board:
// { baseUrl, httpPort, telnetPort, context, output(), stop() }.  With HTTPS
// the board serves https too (its self-signed certificate, made at this
// start) and the page is opened there: baseUrl is the https address,
// plainUrl the http one, httpsPort its port, certificate the certificate
// (a node:crypto X509Certificate), which the browser trusts by its public
// key (and no other); stop()
// closes the browser, stops the board with SIGTERM and checks that it
// shut down cleanly.
export async function startBoard({ seed, settings = '', https = false }) {
  const boardBinary = process.env.VIDIRERO_BOARD;
  assert.ok(boardBinary, 'VIDIRERO_BOARD names the board binary');
  const workDir = mkdtempSync(join(tmpdir(), 'vidirero-web-'));
  writeFileSync(join(workDir, 'test.seed'), seed);
  writeFileSync(join(workDir, 'board.conf'), settings);
  const httpPort = await freePort();
  let telnetPort = await freePort();
  while (telnetPort === httpPort) telnetPort = await freePort();
  let httpsPort = 0;
  while (https && [0, httpPort, telnetPort].includes(httpsPort)) httpsPort = await freePort();
  const process_ = spawn(boardBinary, [
    '--settings', join(workDir, 'board.conf'), '--data', join(workDir, 'data'), '--seed', join(workDir, 'test.seed'),
    '--telnet', String(telnetPort), '--http', String(httpPort), '--https', String(httpsPort), '--probe',
  ], { cwd: workDir, stdio: ['pipe', 'pipe', 'pipe'] });
  let output = '';
  process_.stdout.on('data', (chunk) => { output += chunk; });
  process_.stderr.on('data', (chunk) => { output += chunk; });
  const plainUrl = `http://127.0.0.1:${httpPort}/`;
  const baseUrl = https ? `https://127.0.0.1:${httpsPort}/` : plainUrl;

  const deadline = Date.now() + 20000;
  for (;;) {
    if (process_.exitCode !== null) throw new Error(`the board exited early:\n${output}`);
    if (Date.now() > deadline) throw new Error(`the board did not serve ${plainUrl} in time:\n${output}`);
    try {
      const ready = await fetch(plainUrl, { redirect: 'manual' });
      if (ready.ok || ready.status === 308) break;
    } catch {
      // not listening yet
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }

  const executablePath = process.env.VIDIRERO_CHROMIUM
    || execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
  let certificate;
  const args = [...CHROMIUM_ARGS];
  if (https) {
    certificate = new X509Certificate(readFileSync(join(workDir, 'data', 'https_certificate.pem')));
    const spki = certificate.publicKey.export({ type: 'spki', format: 'der' });
    args.push(`--ignore-certificate-errors-spki-list=${createHash('sha256').update(spki).digest('base64')}`);
  }
  const context = await chromium.launchPersistentContext(join(workDir, 'browser-profile'), {
    executablePath, headless: true, args,
  });

  return {
    baseUrl, plainUrl, httpPort, httpsPort, telnetPort, context, certificate, dataDir: join(workDir, 'data'),
    output: () => output,
    async stop() {
      await context.close();
      if (process_.exitCode === null) {
        const exited = new Promise((resolve) => process_.once('exit', resolve));
        process_.kill('SIGTERM');
        await exited;
      }
      rmSync(workDir, { recursive: true, force: true });
      assert.equal(process_.exitCode, 0, `the board shuts down cleanly:\n${output}`);
    },
  };
}

const AXE_SOURCE = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

// The axe-core violations of impact serious or critical on PAGE as it is,
// each as "rule: the elements".
export async function seriousViolations(page) {
  if (!(await page.evaluate(() => Boolean(window.axe)))) await page.evaluate(AXE_SOURCE);
  const { violations } = await page.evaluate(() => window.axe.run(document));
  return violations
    .filter((v) => v.impact === 'serious' || v.impact === 'critical')
    .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
}
