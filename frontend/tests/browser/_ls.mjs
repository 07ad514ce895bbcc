// Two loopback servers for the hostile-letter tests: one serves the bare letter page
// (built from letterPage.ts), the other stands for the senders' hosts and records every
// request that reaches it.

import { createServer } from 'node:http';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { build } from 'vite';
import { svelte } from '@sveltejs/vite-plugin-svelte';
import { frontendDir } from './harness.mjs';

const listen = (server) => new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server.address().port)));

export async function startLetterServers() {
  const out = mkdtempSync(join(tmpdir(), 'vrk-letter-page-'));
  await build({
    configFile: false, root: frontendDir, logLevel: 'warn',
    plugins: [svelte({ compilerOptions: { css: 'injected' } })],
    build: { minify: false, outDir: out, emptyOutDir: true, lib: { entry: join(frontendDir, 'tests/browser/letterPage.ts'), formats: ['es'], fileName: () => 'letter.js' } },
  });
  const page = createServer((req, res) => {
    const file = /^\/([\w.-]+\.js)$/.exec(req.url ?? '')?.[1];
    if (file && existsSync(join(out, file))) {
      res.writeHead(200, { 'content-type': 'text/javascript' });
      res.end(readFileSync(join(out, file)));
      return;
    }
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
    res.end('<!doctype html><html data-theme="light"><body style="margin:0"><div id="app-chrome" style="height:100px">Приложение</div>'
      + '<div id="letter" style="width:600px;margin-left:100px"></div><script type="module" src="/letter.js"></script></body></html>');
  });
  const requests = [];
  const sender = createServer((req, res) => {
    requests.push(req.url.replace(/^\//, '').replace(/[?#].*$/, ''));
    res.writeHead(404);
    res.end();
  });
  const pagePort = await listen(page);
  const senderPort = await listen(sender);
  return {
    pageUrl: `http://127.0.0.1:${pagePort}/`,
    senderHost: `127.0.0.1:${senderPort}`,
    requests,
    async close() {
      await new Promise((r) => page.close(r));
      await new Promise((r) => sender.close(r));
      rmSync(out, { recursive: true, force: true });
    },
  };
}
