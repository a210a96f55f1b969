// The <vandrel-eq> element in a real browser: Debian's Chromium, headless,
// at devicePixelRatio 2, driven by playwright-core. Needs the web build
// (build-web/web/) and, for the audio comparison, the desktop's command line
// (build/bin/vandrel).
//
//   node web/tests/run.mjs             the tests
//   node web/tests/run.mjs --measure   also the timing and heap figures

import { chromium } from 'playwright-core';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { roots, serve } from '../serve.mjs';

const root = resolve(fileURLToPath(new URL('.', import.meta.url)), '..', '..');
const chromiumPath = process.env.VANDREL_CHROMIUM ?? '/usr/bin/chromium';
const cli = join(root, 'build', 'bin', 'vandrel');
const measure = process.argv.includes('--measure');

const tests = [];
const test = (name, body) => tests.push({ name, body });

class Failure extends Error {}
function check(condition, message) {
  if (!condition) throw new Failure(message);
}
function near(actual, expected, tolerance, what) {
  check(Math.abs(actual - expected) <= tolerance, `${what}: ${actual}, expected ${expected} +- ${tolerance}`);
}

// A fresh page with the element (600 x 340 CSS pixels at the page's origin);
// page errors are collected, since none may escape.
async function openPage(browser, url) {
  const page = await browser.newPage({ deviceScaleFactor: 2, viewport: { width: 800, height: 500 } });
  page.pageErrors = [];
  page.on('pageerror', (error) => page.pageErrors.push(error.message));
  await page.goto(`${url}tests/element.html`);
  await page.evaluate(() => document.getElementById('eq').ready);
  return page;
}

// Collects the element's events by type, in order, with their details.
async function recordEvents(page) {
  await page.evaluate(() => {
    const eq = document.getElementById('eq');
    window.events = [];
    for (const type of ['peqout', 'hlpout', 'editbegin', 'editend', 'bandchange', 'edgechange', 'error']) {
      eq.addEventListener(type, (event) => window.events.push({ type, detail: { ...event.detail } }));
    }
  });
}
const eventsOf = (page, type) => page.evaluate((t) => window.events.filter((e) => e.type === t), type);
const marker = (page, kind, index) =>
  page.evaluate(([k, i]) => document.getElementById('eq')._model[k][i].marker, [kind, index]);
const centre = (rect) => [rect.left + rect.width / 2, rect.top + rect.height / 2];

async function drag(page, from, to, steps = 8) {
  await page.mouse.move(from[0], from[1]);
  await page.mouse.down();
  for (let i = 1; i <= steps; i++)
    await page.mouse.move(from[0] + ((to[0] - from[0]) * i) / steps, from[1] + ((to[1] - from[1]) * i) / steps);
  await page.mouse.up();
}

test('the attributes are read once as a bag; properties and the model read and write the control', async ({ page }) => {
  await recordEvents(page);
  const result = await page.evaluate(() => {
    const eq = document.getElementById('eq');
    const read = { count: eq.EQ_Number, lowPass: eq.LP_Enable, curve: eq.Curve_BackColor, bandCount: eq.bandCount };
    eq.setAttribute('EQ_Number', '9');  // read once: a later attribute changes nothing
    read.afterAttribute = eq.EQ_Number;
    eq.EQ_Index = 2;
    eq.EQ_F = 1000;
    eq.EQ_dB = 6;
    eq.EQ_Q = 2;
    read.band2 = eq.band(2);
    read.setBand = eq.setBand(1, { frequency: 2000, gain: -3, q: 1.5, type: 'highShelf' });
    read.band1 = eq.band(1);
    eq.setEdge(0, { frequency: 5000 });
    read.edge0 = eq.edge(0);
    read.refused = eq.setBand(1, { q: -1 });
    read.band1After = eq.band(1);
    const preset = eq.preset;
    read.format = JSON.parse(preset).format;
    eq.setBand(1, { gain: 9 });
    eq.preset = preset;
    read.restored = eq.band(1);
    // A run-time error inside the control (a C++ exception in the module)
    // comes out as an error event with its number.
    eq.EQ_Index = 3;
    eq.EQ_Q = 0;
    return read;
  });
  check(result.count === 6 && result.lowPass === -1 && result.curve === 255, `bag: ${JSON.stringify(result)}`);
  check(result.bandCount === 6 && result.afterAttribute === 6, 'the bag is read once');
  near(result.band2.frequency, 1000, 0, 'EQ_F');
  near(result.band2.gain, 6, 0, 'EQ_dB');
  near(result.band2.q, 2, 0, 'EQ_Q');
  check(result.setBand === true && result.band1.type === 'highShelf', `setBand: ${JSON.stringify(result.band1)}`);
  near(result.band1.frequency, 2000, 0, 'setBand frequency');
  near(result.edge0.frequency, 5000, 0, 'setEdge');
  check(result.refused === false, 'a bad Q is refused');
  check(JSON.stringify(result.band1After) === JSON.stringify(result.band1), 'a refused change changes nothing');
  check(result.format === 'vandrel-preset', 'preset JSON');
  near(result.restored.gain, -3, 0, 'the preset put back');
  const errors = await eventsOf(page, 'error');
  check(errors.length === 2 && errors[0].detail.message.length > 0 && 'number' in errors[0].detail,
    `an error event for the refused change: ${JSON.stringify(errors)}`);
  check(errors[1].detail.number === 11 && /Division by zero/.test(errors[1].detail.message),
    `run-time error 11 for Q 0: ${JSON.stringify(errors[1])}`);
  check((await eventsOf(page, 'bandchange')).some((e) => e.detail.index === 1), 'bandchange for band 1');
  check((await eventsOf(page, 'edgechange')).some((e) => e.detail.index === 0), 'edgechange for the low-pass edge');
});

test('a band drag raises PEQOUT inside edit brackets, and a listener assignment lands in the control; undo', async ({ page }) => {
  await recordEvents(page);
  const before = await page.evaluate(() => document.getElementById('eq').band(0));
  const start = centre(await marker(page, 'bands', 0));
  await drag(page, start, [start[0] + 120, start[1] - 50]);
  const after = await page.evaluate(() => document.getElementById('eq').band(0));
  check(after.frequency > before.frequency * 1.5, `frequency rose: ${before.frequency} -> ${after.frequency}`);
  check(after.gain > 3, `gain rose: ${after.gain}`);
  const peqout = await eventsOf(page, 'peqout');
  check(peqout.length >= 8 && peqout.every((e) => e.detail.Index === 0), `PEQOUT for band 0: ${peqout.length}`);
  const begin = await eventsOf(page, 'editbegin');
  const end = await eventsOf(page, 'editend');
  check(begin.length === 1 && end.length === 1 && begin[0].detail.Kind === 0, 'one bracket of Kind 0');
  check(await page.evaluate(() => document.getElementById('eq').undo()), 'undo');
  const undone = await page.evaluate(() => document.getElementById('eq').band(0));
  near(undone.frequency, before.frequency, 0, 'undo puts the frequency back');

  await page.evaluate(() => document.getElementById('eq').addEventListener('peqout', (event) => { event.detail.F = 8000; }));
  const again = centre(await marker(page, 'bands', 0));
  await drag(page, again, [again[0] + 40, again[1]], 3);
  const assigned = await page.evaluate(() => document.getElementById('eq').band(0));
  near(assigned.frequency, 8000, 0, 'the listener assigned F');
});

test('a Q drag, an edge drag and the wheel edit as on the desktop', async ({ page }) => {
  await recordEvents(page);
  // The selected band's Q handles are the canvas's shapes.
  const q = await page.evaluate(() => {
    const eq = document.getElementById('eq');
    eq.setBand(0, { frequency: 1000, q: 2, gain: 6 });
    eq.EQ_Index = 0;
    const state = eq.diagnosticState();
    const picture = state.controls.Picture1;
    const shape = state.controls.Shape2.find((s) => s.Visible);
    return { q: eq.band(0).q, x: (picture.Left + shape.Left + shape.Width / 2) / 15, y: (picture.Top + shape.Top + shape.Height / 2) / 15 };
  });
  await drag(page, [q.x, q.y], [q.x - 30, q.y]);
  const afterQ = await page.evaluate(() => document.getElementById('eq').band(0).q);
  check(afterQ !== q.q, `the Q drag changed Q: ${q.q} -> ${afterQ}`);

  const edgeBefore = await page.evaluate(() => document.getElementById('eq').edge(0).frequency);
  const L = centre(await marker(page, 'edges', 0));
  await drag(page, L, [L[0] - 100, L[1]]);
  const edgeAfter = await page.evaluate(() => document.getElementById('eq').edge(0).frequency);
  check(edgeAfter < edgeBefore, `the edge drag lowered the cutoff: ${edgeBefore} -> ${edgeAfter}`);
  check((await eventsOf(page, 'hlpout')).length > 0, 'HLPOUT');

  const qBefore = await page.evaluate(() => document.getElementById('eq').band(1).q);
  const band1 = centre(await marker(page, 'bands', 1));
  await page.mouse.move(band1[0], band1[1]);
  // Pixel deltas add up: 100 CSS pixels are a notch (Chromium reports 50 for this at ratio 2).
  await page.mouse.wheel(0, -100);
  await page.mouse.wheel(0, -100);
  const qWheel = await page.evaluate(() => document.getElementById('eq').band(1).q);
  check(qWheel !== qBefore, `the wheel stepped Q: ${qBefore} -> ${qWheel}`);
});

test('keys edit the marker Tab focused, as on the desktop', async ({ page }) => {
  await page.evaluate(() => document.getElementById('eq').focus());
  await page.keyboard.press('Tab');
  const focus = await page.evaluate(() => document.getElementById('eq')._model.focus);
  check(focus !== null, 'Tab focused a marker');
  const gainBefore = await page.evaluate((f) => document.getElementById('eq')[f.kind === 'band' ? 'band' : 'edge'](f.index), focus);
  await page.keyboard.press(focus.kind === 'band' ? 'ArrowUp' : 'ArrowRight');
  const gainAfter = await page.evaluate((f) => document.getElementById('eq')[f.kind === 'band' ? 'band' : 'edge'](f.index), focus);
  check(JSON.stringify(gainAfter) !== JSON.stringify(gainBefore), 'a key edited the focused marker');
  check(await page.evaluate(() => document.getElementById('eq').getAttribute('aria-activedescendant')) !== null,
    'the focused marker is the active descendant');
});

test('each visible band and edge is an ARIA slider with its values as text', async ({ page }) => {
  const sliders = await page.evaluate(() => {
    const eq = document.getElementById('eq');
    eq.setBand(2, { frequency: 1000, gain: 6, q: 2, type: 'peaking' });
    return eq.sliders;
  });
  check(sliders.length === 7, `6 bands and the low-pass edge: ${sliders.length}`);
  check(sliders.every((s) => s.role === 'slider'), 'role slider');
  const band3 = sliders.find((s) => s.key === 'band-2');
  check(band3.valuetext === 'Band 3, 1.00 kHz, +6.0 dB, Q 2.00, peak', band3.valuetext);
  check(band3.valuenow === 1000, 'aria-valuenow');
  check(sliders.find((s) => s.key === 'edge-0').valuetext === 'Low-pass, 10.00 kHz', 'the edge');
});

// The audio node's impulse response against the desktop's sections for the
// same preset, at frequencies across the band.
test('an impulse through createAudioNode matches the desktop sections within 0.01 dB', async ({ page }) => {
  const rate = 48000;
  const length = 1 << 16;
  const preset = await page.evaluate(() => {
    const eq = document.getElementById('eq');
    eq.setBand(0, { frequency: 120, q: 0.8, gain: 5, type: 'lowShelf' });
    eq.setBand(1, { frequency: 900, q: 2, gain: -6, type: 'peaking' });
    eq.setBand(2, { frequency: 3000, q: 1.2, gain: 4, type: 'peaking' });
    eq.setBand(3, { frequency: 9000, q: 0.7, gain: -3, type: 'highShelf' });
    eq.setEdge(0, { frequency: 15000, enabled: true });
    return eq.preset;
  });
  const frequencies = [];
  for (let f = 25; f < 20000; f *= 1.25) frequencies.push(f);
  const browser = await page.evaluate(async ([rate, length, frequencies]) => {
    const eq = document.getElementById('eq');
    const context = new OfflineAudioContext(1, length, rate);
    const impulse = context.createBuffer(1, length, rate);
    impulse.getChannelData(0)[0] = 1;
    const source = new AudioBufferSourceNode(context, { buffer: impulse });
    const node = await eq.createAudioNode(context);
    source.connect(node).connect(context.destination);
    source.start();
    const output = (await context.startRendering()).getChannelData(0);
    return frequencies.map((f) => {
      let re = 0, im = 0;
      const w = (2 * Math.PI * f) / rate;
      for (let n = 0; n < output.length; n++) { re += output[n] * Math.cos(w * n); im -= output[n] * Math.sin(w * n); }
      return 10 * Math.log10(re * re + im * im);
    });
  }, [rate, length, frequencies]);

  const directory = mkdtempSync(join(tmpdir(), 'vandrel-web-'));
  writeFileSync(join(directory, 'preset.json'), preset);
  writeFileSync(join(directory, 'script'), `preset load ${JSON.stringify(join(directory, 'preset.json'))}\nsections ${rate}\n`);
  const text = execFileSync(cli, ['run', join(directory, 'script')], {
    env: { ...process.env, VANDREL_REGISTRY: join(directory, 'registry.json') },
  }).toString();
  const sections = JSON.parse(text.trim().split('\n').find((line) => line.startsWith('{"sections"'))).sections;
  frequencies.forEach((f, i) => {
    const w = (2 * Math.PI * f) / rate;
    let db = 0;
    for (const [b0, b1, b2, a1, a2] of sections) {
      const num = [b0 + b1 * Math.cos(w) + b2 * Math.cos(2 * w), -(b1 * Math.sin(w) + b2 * Math.sin(2 * w))];
      const den = [1 + a1 * Math.cos(w) + a2 * Math.cos(2 * w), -(a1 * Math.sin(w) + a2 * Math.sin(2 * w))];
      db += 10 * Math.log10((num[0] ** 2 + num[1] ** 2) / (den[0] ** 2 + den[1] ** 2));
    }
    near(browser[i], db, 0.01, `${f.toFixed(0)} Hz (dB)`);
  });
});

// The canvas player against the desktop's Cairo player for the same control:
// the element's own page (600 x 340 CSS pixels at ratio 2) and the command
// line's PNG of a control with the same bag and size (9000 x 5100 twips at
// scale 2). Text is left out: the two libraries shape glyphs differently.
test("the frame matches the desktop renderer's PNG of the same state, text masked", async ({ page }) => {
  const directory = mkdtempSync(join(tmpdir(), 'vandrel-web-'));
  const png = join(directory, 'desktop.png');
  writeFileSync(join(directory, 'script'),
    `bag {"EQ_Number": 6, "LP_Enable": -1, "Curve_BackColor": 255}\nresize 9000 5100\npng ${JSON.stringify(png)} 2\n`);
  execFileSync(cli, ['run', join(directory, 'script')], { env: { ...process.env, VANDREL_REGISTRY: join(directory, 'registry.json') } });
  const desktop = readFileSync(png).toString('base64');
  const result = await page.evaluate(async (desktop) => {
    const eq = document.getElementById('eq');
    eq.drawNow();
    const canvas = eq.shadowRoot.querySelector('canvas');
    const image = new Image();
    image.src = `data:image/png;base64,${desktop}`;
    await image.decode();
    const width = canvas.width, height = canvas.height;
    if (image.width !== width || image.height !== height) return { size: [width, height, image.width, image.height] };
    const other = new OffscreenCanvas(width, height).getContext('2d');
    other.drawImage(image, 0, 0);
    const a = canvas.getContext('2d').getImageData(0, 0, width, height).data;
    const b = other.getImageData(0, 0, width, height).data;
    const mask = new Uint8Array(width * height);
    for (const [x0, y0, x1, y1] of eq.glyphCells) {
      for (let y = Math.max(0, Math.floor(y0) - 1); y < Math.min(height, Math.ceil(y1) + 1); y++)
        for (let x = Math.max(0, Math.floor(x0) - 1); x < Math.min(width, Math.ceil(x1) + 1); x++) mask[y * width + x] = 1;
    }
    let compared = 0, differing = 0, largest = 0;
    for (let i = 0; i < width * height; i++) {
      if (mask[i]) continue;
      compared++;
      let d = 0;
      for (let c = 0; c < 3; c++) d = Math.max(d, Math.abs(a[4 * i + c] - b[4 * i + c]));
      largest = Math.max(largest, d);
      if (d > 16) differing++;
    }
    return { compared, differing, largest };
  }, desktop);
  check(!result.size, `the frame's size: ${JSON.stringify(result.size)}`);
  // Anti-aliasing differs a little between Skia and Cairo along the curve.
  check(result.differing / result.compared <= 0.005, `${result.differing} of ${result.compared} pixels differ by more than 16`);
  check(result.largest <= 128, `the largest difference is ${result.largest}`);
});

test('the page loads and works with no network beyond its own server', async ({ browser, url }) => {
  const context = await browser.newContext({ deviceScaleFactor: 2 });
  const elsewhere = [];
  await context.route('**/*', (route) => {
    const target = new URL(route.request().url());
    if (target.hostname === '127.0.0.1') return route.continue();
    elsewhere.push(target.href);
    return route.abort('internetdisconnected');
  });
  const page = await context.newPage();
  await page.goto(`${url}tests/element.html`);
  const ready = await page.evaluate(async () => { await document.getElementById('eq').ready; return document.getElementById('eq').EQ_Number; });
  await context.close();
  check(ready === 6, 'the element is ready');
  check(elsewhere.length === 0, `requests beyond the page's server: ${elsewhere.join(', ')}`);
});

async function measures(browser, url) {
  const page = await openPage(browser, url);
  const client = await page.context().newCDPSession(page);
  const heap = async () => {
    await client.send('HeapProfiler.collectGarbage');
    return (await client.send('Runtime.getHeapUsage')).usedSize;
  };
  const start = centre(await marker(page, 'bands', 0));
  await page.mouse.move(start[0], start[1]);
  await page.mouse.down();
  const run = (count) => page.evaluate(([count, x0, y0]) => {
    const eq = document.getElementById('eq');
    const canvas = eq.shadowRoot.querySelector('canvas');
    const times = [];
    for (let i = 0; i < count; i++) {
      const x = x0 + 150 * Math.sin(i / 50), y = y0 - 40 * Math.cos(i / 70);
      const t0 = performance.now();
      canvas.dispatchEvent(new PointerEvent('pointermove', { clientX: x, clientY: y, buttons: 1, pointerId: 1, bubbles: true }));
      eq.drawNow();
      times.push(performance.now() - t0);
    }
    times.sort((a, b) => a - b);
    return times[Math.floor(times.length / 2)];
  }, [count, start[0], start[1]]);
  await run(500);
  const heapBefore = await heap();
  const median = await run(10000);
  const heapAfter = await heap();
  // A second round tells growth from the first round's one-off costs.
  await run(10000);
  const heapAgain = await heap();
  await page.mouse.up();
  const signed = (n) => `${n >= 0 ? '+' : ''}${n}`;
  console.log(`measure: median pointer move to frame drawn at devicePixelRatio 2: ${median.toFixed(3)} ms`);
  console.log(`measure: JS heap after GC ${heapBefore} -> ${heapAfter} -> ${heapAgain} bytes over two rounds of 10000 moves `
    + `(${signed(heapAfter - heapBefore)}, ${signed(heapAgain - heapAfter)})`);
  await page.close();
}

// VANDREL_WEB_BUILD: another build's web/ folder (default build-web/web/).
const { server, url } = await serve(0, roots(process.env.VANDREL_WEB_BUILD || undefined));
if (!existsSync(chromiumPath)) {
  console.error(`error: no Chromium at ${chromiumPath} (install Debian's chromium, or set VANDREL_CHROMIUM)`);
  process.exit(1);
}
const browser = await chromium.launch({ executablePath: chromiumPath, args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required'] });
let failed = 0;
for (const { name, body } of tests) {
  const began = Date.now();
  const page = await openPage(browser, url);
  try {
    await body({ page, browser, url });
    check(page.pageErrors.length === 0, `errors escaped into the page: ${page.pageErrors.join('; ')}`);
    console.log(`ok   ${name} (${Date.now() - began} ms)`);
  } catch (error) {
    failed++;
    console.log(`FAIL ${name}\n     ${error instanceof Failure ? error.message : error.stack}`);
  } finally {
    await page.close();
  }
}
if (measure) await measures(browser, url);
await browser.close();
server.close();
console.log(failed ? `${failed} of ${tests.length} browser tests failed` : `all ${tests.length} browser tests passed`);
process.exit(failed ? 1 : 0);
