// Serves the built page with Vite's preview server on a free loopback port and drives
// Debian's Chromium through playwright-core: headless, no sandbox, a fresh profile and
// no background networking. Shared by the browser tests and the budget script.

import { chromium } from 'playwright-core';
import { preview } from 'vite';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

export const frontendDir = fileURLToPath(new URL('../..', import.meta.url));
export const artefactDir = join(frontendDir, 'test-artefacts');

function freePort() {
  return new Promise((resolve, reject) => {
    const s = createServer();
    s.once('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

export async function startHarness() {
  if (!existsSync(join(frontendDir, 'dist', 'index.html'))) throw new Error('dist/ is missing: run "npm run build" first');
  const port = await freePort();
  const server = await preview({ root: frontendDir, logLevel: 'warn', preview: { host: '127.0.0.1', port, strictPort: true, open: false } });
  const profile = mkdtempSync(join(tmpdir(), 'vrk-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-background-networking', '--disable-component-update', '--no-first-run', '--disable-sync'],
    viewport: { width: 1300, height: 820 },
    locale: 'ru-RU',
    colorScheme: 'dark',
  });
  return {
    base: `http://127.0.0.1:${port}`,
    context,
    async close() {
      await context.close();
      await server.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}
