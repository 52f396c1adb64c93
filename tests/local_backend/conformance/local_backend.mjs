// Starting and stopping private local backend instances for the conformance suite, plus the
// browser-side steps (mail links, the consent page) a real user would take by hand.
import { spawn } from 'node:child_process';
import { chmodSync, lstatSync, mkdtempSync, readFileSync, readdirSync, readlinkSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
// run_conformance.sh runs a copy of this folder from a temporary directory and says where the
// repository is; run in place, it is three levels up.
export const repoRoot = process.env.VANTREL_REPO_DIR ?? resolve(here, '..', '..', '..');
const runScript = join(repoRoot, 'local_backend', 'run');
const contentDir = join(repoRoot, 'local_backend', 'content');

// A cold start initialises a cluster, applies the migrations and loads the seed.
const startTimeoutMs = 240_000;
const stopTimeoutMs = 30_000;

export async function startBackend({ autoconfirm }) {
  const workDir = mkdtempSync(join(tmpdir(), 'vantrel-conformance-'));
  // Started as root, the database runs as its own system user, which must pass through here to
  // keep the cluster inside this directory.
  chmodSync(workDir, 0o711);
  const dataDir = join(workDir, 'data');
  const args = [runScript, '--data-dir', dataDir, '--port', '0', '--no-media'];
  if (autoconfirm) args.push('--autoconfirm');
  const child = spawn('bash', args, { stdio: ['ignore', 'pipe', 'pipe'], env: process.env });

  let stderr = '';
  child.stderr.on('data', (chunk) => {
    stderr += chunk;
    if (stderr.length > 200_000) stderr = stderr.slice(-100_000);
  });

  const backend = { child, workDir, dataDir, url: '', key: '', stderr: () => stderr };
  try {
    await new Promise((resolveReady, rejectReady) => {
      let out = '';
      const timer = setTimeout(
        () => rejectReady(new Error(`local_backend/run was not ready within ${startTimeoutMs} ms`)),
        startTimeoutMs,
      );
      const onData = (chunk) => {
        out += chunk;
        const url = /^VANTREL_BACKEND_URL=(.+)$/m.exec(out);
        const key = /^VANTREL_BACKEND_KEY=(.+)$/m.exec(out);
        if (url && key) {
          clearTimeout(timer);
          child.stdout.off('data', onData);
          backend.url = url[1].trim();
          backend.key = key[1].trim();
          resolveReady();
        }
      };
      child.stdout.on('data', onData);
      child.once('exit', (code, signal) => {
        clearTimeout(timer);
        rejectReady(new Error(`local_backend/run ended early (${code ?? signal}):\n${stderr}`));
      });
    });
  } catch (err) {
    await stopBackend(backend);
    throw err;
  }
  // Keep draining stdout so the script never blocks on a full pipe.
  child.stdout.resume();
  return backend;
}

export async function stopBackend(backend) {
  if (!backend) return;
  const { child } = backend;
  if (child.exitCode === null && child.signalCode === null) {
    const exited = new Promise((r) => child.once('exit', r));
    child.kill('SIGTERM');
    const timer = setTimeout(() => child.kill('SIGKILL'), stopTimeoutMs);
    await exited;
    clearTimeout(timer);
  }
  // When the database user could not reach the data directory, the cluster lives below
  // /var/lib/vantrel-local-backend/ and pg/ and run/ are links to it.
  for (const name of ['pg', 'run']) {
    const link = join(backend.dataDir, name);
    try {
      if (lstatSync(link).isSymbolicLink()) {
        const target = dirname(readlinkSync(link));
        if (target.startsWith('/var/lib/vantrel-local-backend/')) rmSync(target, { recursive: true, force: true });
      }
    } catch {
      // not there: nothing to clean
    }
  }
  rmSync(backend.workDir, { recursive: true, force: true });
}

// Storage the auth client keeps its session and PKCE verifier in.
export function memoryStorage() {
  const items = new Map();
  return {
    items,
    getItem: (key) => (items.has(key) ? items.get(key) : null),
    setItem: (key, value) => {
      items.set(key, value);
    },
    removeItem: (key) => {
      items.delete(key);
    },
  };
}

// The newest mail of a kind sent to an address, as the local outbox lists it.
export async function latestMail(backend, email, kind) {
  const res = await fetch(`${backend.url}/auth/v1/outbox?email=${encodeURIComponent(email)}`);
  if (res.status !== 200) throw new Error(`outbox answered ${res.status}`);
  const mails = await res.json();
  return mails.find((m) => m.kind === kind) ?? null;
}

// Follows a mailed link the way a browser would, stopping at the first address that leaves the
// backend (the app's custom scheme). Returns that address.
export async function followToApp(startUrl, { maxHops = 10 } = {}) {
  let url = startUrl;
  for (let hop = 0; hop < maxHops; ++hop) {
    const res = await fetch(url, { redirect: 'manual' });
    const location = res.headers.get('location');
    if (res.status < 300 || res.status >= 400 || !location) {
      throw new Error(`${url} answered ${res.status} without a redirect: ${await res.text()}`);
    }
    const next = new URL(location, url);
    if (next.protocol !== 'http:' && next.protocol !== 'https:') return next;
    url = next.href;
  }
  throw new Error(`more than ${maxHops} redirects from ${startUrl}`);
}

// Walks the provider redirects up to the local consent page and answers it with `action`
// ("continue" or "cancel") for `email`. Returns the address the flow finally sends the app to.
export async function answerConsent(authorizeUrl, email, action = 'continue') {
  let url = authorizeUrl;
  let page = null;
  for (let hop = 0; hop < 10 && page === null; ++hop) {
    const res = await fetch(url, { redirect: 'manual' });
    if (res.status >= 300 && res.status < 400) {
      const next = new URL(res.headers.get('location'), url);
      if (next.protocol !== 'http:') throw new Error(`left the backend before the consent page: ${next}`);
      url = next.href;
    } else if (res.status === 200) {
      page = await res.text();
    } else {
      throw new Error(`${url} answered ${res.status}: ${await res.text()}`);
    }
  }
  if (page === null) throw new Error('no consent page reached');
  const form = /<form[^>]*method="post"[^>]*action="([^"]*)"/i.exec(page);
  const state = /<input[^>]*name="state"[^>]*value="([^"]*)"/i.exec(page);
  if (!form || !state) throw new Error(`consent page without its form:\n${page}`);
  const unescape = (s) =>
    s.replace(/&quot;/g, '"').replace(/&#39;/g, "'").replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&amp;/g, '&');
  const action_url = new URL(unescape(form[1]), url);
  const body = new URLSearchParams({ state: unescape(state[1]), email, action });
  const res = await fetch(action_url, {
    method: 'POST',
    redirect: 'manual',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    body,
  });
  const location = res.headers.get('location');
  if (res.status < 300 || res.status >= 400 || !location) {
    throw new Error(`consent answered ${res.status} without a redirect: ${await res.text()}`);
  }
  return new URL(location, action_url);
}

// The demo articles exactly as the seed reads them, so expectations follow the content files.
export const demoArticles = () => readContent('articles');
export const demoSegments = () => readContent('segments');

function readContent(folder) {
  const dir = join(contentDir, folder);
  return readdirSync(dir)
    .filter((f) => f.endsWith('.json'))
    .sort()
    .flatMap((f) => JSON.parse(readFileSync(join(dir, f), 'utf8')));
}
