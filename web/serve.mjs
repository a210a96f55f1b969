// A static server for the demo and the browser tests, on 127.0.0.1 only:
// web/demo/ at /, the built module and element (build-web/web/) at /lib/.
// Usage: node web/serve.mjs [PORT]   (0 or none: a free port)

import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = fileURLToPath(new URL('.', import.meta.url));
const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm', '.json': 'application/json', '.css': 'text/css', '.wav': 'audio/wav', '.png': 'image/png',
};

export function roots(buildDirectory = resolve(here, '..', 'build-web', 'web')) {
  return [['/lib/', buildDirectory], ['/tests/', join(here, 'tests', 'pages')], ['/', join(here, 'demo')]];
}

// Resolves to { server, url } once listening.
export function serve(port = 0, mounts = roots()) {
  const server = createServer(async (request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    for (const [prefix, directory] of mounts) {
      if (!path.startsWith(prefix)) continue;
      let relative = path.slice(prefix.length) || 'index.html';
      if (relative.endsWith('/')) relative += 'index.html';
      const file = normalize(join(directory, relative));
      if (file !== directory && !file.startsWith(directory + sep)) break;
      try {
        const body = await readFile(file);
        response.writeHead(200, { 'Content-Type': types[extname(file)] ?? 'application/octet-stream', 'Cache-Control': 'no-store' });
        response.end(body);
        return;
      } catch {
        break;
      }
    }
    response.writeHead(404, { 'Content-Type': 'text/plain' });
    response.end('not found');
  });
  return new Promise((resolvePromise) => {
    server.listen(port, '127.0.0.1', () => {
      resolvePromise({ server, url: `http://127.0.0.1:${server.address().port}/` });
    });
  });
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const { url } = await serve(Number(process.argv[2] ?? 0));
  console.log(`The web demo: ${url}   (Ctrl+C stops it)`);
}
