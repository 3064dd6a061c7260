// viewer.mjs: what the browser tests and the benchmark share: Debian's
// Chromium found on PATH and launched headless through playwright-core, and
// orlocam view started on a free port and stopped with Ctrl-C (SIGINT).
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

// The Chromium of the system; a missing one is an error, never a skip.
export function findChromium() {
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch { /* the next name */ }
  }
  throw new Error('no chromium on PATH: install Debian\'s chromium package (scripts/install-deps.sh native)');
}

export async function launchBrowser() {
  const profile = mkdtempSync(path.join(tmpdir(), 'orlo-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  // The profile goes with launchPersistentContext's user data folder.
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: findChromium(), headless: true, args: args.filter((a) => !a.startsWith('--user-data-dir')),
    acceptDownloads: true, viewport: { width: 1400, height: 900 }, timeout: 60000,
  });
  return { context, close: async () => { await context.close(); rmSync(profile, { recursive: true, force: true }); } };
}

// Starts `orlocam view ARGS --port 0` (unless ARGS name a port) in cwd and waits for the address it
// prints. The returned object ends it with stop() (SIGINT), which resolves to
// { code, stdout, stderr }.
export function startViewer(orlocam, args, { cwd, env } = {}) {
  const port = args.includes('--port') ? [] : ['--port', '0'];
  const child = spawn(orlocam, ['view', ...args, ...port], { cwd, env: { ...process.env, ...env } });
  let stdout = '', stderr = '';
  child.stdout.on('data', (d) => { stdout += d; });
  child.stderr.on('data', (d) => { stderr += d; });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  const ready = new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`orlocam view printed no address within 30 s\n${stdout}${stderr}`)), 30000);
    const look = () => {
      const m = /at (http:\/\/\S+)/.exec(stdout);
      if (m) { clearTimeout(timer); resolve(m[1]); }
    };
    child.stdout.on('data', look);
    exited.then(({ code }) => { clearTimeout(timer); reject(new Error(`orlocam view ended (${code}) before it served\n${stdout}${stderr}`)); });
  });
  return {
    child, ready,
    output: () => ({ stdout, stderr }),
    async stop() {
      child.kill('SIGINT');
      const timer = setTimeout(() => child.kill('SIGKILL'), 30000);
      const { code, signal } = await exited;
      clearTimeout(timer);
      return { code, signal, stdout, stderr };
    },
  };
}

// Polls fn until it returns a true value, at most timeoutMs; throws with what.
export async function waitFor(what, fn, timeoutMs = 20000) {
  const until = Date.now() + timeoutMs;
  for (;;) {
    const value = await fn();
    if (value) return value;
    if (Date.now() > until) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}
