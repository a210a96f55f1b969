// <vandrel-eq>: the equalizer control as a custom element. The control is the
// desktop's own C++ in vandrel-eq.wasm, created through the same class
// object and container core; this file translates the page's attributes,
// properties, input, events and sizes, as the desktop containers translate
// theirs, and draws the frames the module describes on a canvas.

import createVandrelModule from './vandrel-eq.js';

let modulePromise = null;
let dspModulePromise = null;
const workletContexts = new WeakMap();
const elements = new Map();
let nextId = 1;

function loadModule() {
  if (!modulePromise) {
    modulePromise = createVandrelModule().then((module) => {
      module.vandrelDispatch = (id, name, detail) => {
        const element = elements.get(id);
        return element ? element._dispatchControlEvent(name, detail) : null;
      };
      module.vandrelSystemColor = (id, index) => {
        const element = elements.get(id);
        return element ? element._systemColor(index) : -1;
      };
      module.vandrelNotify = (id, kind, detail) => {
        const element = elements.get(id);
        if (element) element._notice(kind, detail);
      };
      return module;
    });
  }
  return modulePromise;
}

// The module's C interface, bound once.
function bind(module) {
  const call = (name, returns, types) => module.cwrap(name, returns, types);
  return {
    create: call('vandrel_create', 'string', ['number', 'string']),
    destroy: call('vandrel_destroy', null, ['number']),
    request: call('vandrel_call', 'string', ['number', 'string']),
    setExtent: module._vandrel_set_extent,
    pointer: module._vandrel_pointer,
    wheel: module._vandrel_wheel,
    key: module._vandrel_key,
    focus: module._vandrel_focus,
    frame: module._vandrel_frame,
    heap: () => module.HEAPF64,
  };
}

// Pointer actions and keys of the embedding interface.
const Action = { Down: 0, Move: 1, Up: 2, DoubleClick: 4 };
const Keys = {
  Tab: 1, ArrowLeft: 2, ArrowRight: 3, ArrowUp: 4, ArrowDown: 5, PageUp: 6, PageDown: 7, Home: 8, Escape: 9,
  ContextMenu: 11, F10: 12,
};
// The canvas pointer shapes the control sets.
const Cursors = { 0: 'default', 1: 'default', 2: 'crosshair', 5: 'move', 7: 'ns-resize', 9: 'ew-resize' };
const BandTypes = { peaking: 'peak', highShelf: 'high shelf', lowShelf: 'low shelf' };
// The control's event names as DOM events; ContextMenu is not the DOM's own.
const EventNames = {
  PEQOUT: 'peqout', HLPOUT: 'hlpout', EditBegin: 'editbegin', EditEnd: 'editend', ContextMenu: 'bandmenu',
};

function frequencyText(f) {
  return f >= 1000 ? `${(f / 1000).toFixed(2)} kHz` : `${Math.round(f)} Hz`;
}

export function bandText(index, band) {
  const gain = `${band.gain >= 0 ? '+' : ''}${band.gain.toFixed(1)} dB`;
  const off = band.enabled ? '' : ', off';
  return `Band ${index + 1}, ${frequencyText(band.frequency)}, ${gain}, Q ${band.q.toFixed(2)}, ${BandTypes[band.type]}${off}`;
}

export function edgeText(index, edge) {
  return `${index === 0 ? 'Low-pass' : 'High-pass'}, ${frequencyText(edge.frequency)}${edge.enabled ? '' : ', off'}`;
}

function modifiers(event) {
  return (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) | (event.altKey ? 4 : 0);
}

// Attribute text as the bag's value: numbers as numbers, the rest as text.
function bagValue(text) {
  const trimmed = text.trim();
  if (/^[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?$/.test(trimmed)) return Number(trimmed);
  if (/^&H[0-9A-Fa-f]+&?$/.test(trimmed)) return parseInt(trimmed.replace(/^&H|&$/g, ''), 16);
  return text;
}

const template = document.createElement('template');
template.innerHTML = `
<style>
  :host { display: inline-block; position: relative; width: 480px; height: 270px; contain: content;
          outline: none; touch-action: none; }
  :host(:focus-visible) { outline: 2px solid Highlight; outline-offset: 1px; }
  canvas { position: absolute; inset: 0; width: 100%; height: 100%; }
  .sliders { position: absolute; inset: 0; pointer-events: none; }
  .sliders div { position: absolute; }
</style>
<canvas part="canvas" aria-hidden="true"></canvas>
<div class="sliders" role="group" aria-label="Equalizer"></div>`;

export class VandrelEq extends HTMLElement {
  constructor() {
    super();
    const root = this.attachShadow({ mode: 'open' });
    root.appendChild(template.content.cloneNode(true));
    this._canvas = root.querySelector('canvas');
    this._sliders = root.querySelector('.sliders');
    this._id = 0;
    this._api = null;
    this._model = null;
    this._pending = [];
    this._size = { width: 0, height: 0, ratio: 1 };
    this._framePending = false;
    this._drawn = 0;
    this._audioNodes = new Set();
    this._ready = new Promise((resolve, reject) => { this._resolveReady = resolve; this._rejectReady = reject; });
  }

  // Resolves once the control exists (the module loaded, the bag read).
  get ready() { return this._ready; }

  connectedCallback() {
    if (!this.hasAttribute('tabindex')) this.tabIndex = 0;
    if (this._started) {
      if (this._id) elements.set(this._id, this);
      return;
    }
    this._started = true;
    loadModule().then((module) => this._create(module), (error) => {
      this._report({ number: 0, message: `the module did not load: ${error}` });
      this._rejectReady(error);
    });
  }

  disconnectedCallback() {
    // Kept while the element may come back; let go of with destroy().
  }

  // Lets go of the control; the element is empty afterwards.
  destroy() {
    if (!this._id) return;
    this._observer?.disconnect();
    this._api.destroy(this._id);
    elements.delete(this._id);
    this._id = 0;
  }

  _create(module) {
    this._api = bind(module);
    const id = nextId++;
    elements.set(id, this);
    // The attributes as a property bag, read once.
    const bag = {};
    const known = new Map(VandrelEq.memberNames.map((name) => [name.toLowerCase(), name]));
    for (const attribute of this.attributes) {
      const name = known.get(attribute.name.toLowerCase());
      if (name) bag[name] = bagValue(attribute.value);
    }
    const answer = JSON.parse(this._api.create(id, JSON.stringify(bag)));
    if (answer.error) {
      elements.delete(id);
      this._report(answer.error);
      this._rejectReady(new Error(answer.error.message));
      return;
    }
    this._id = id;
    this._attachInput();
    this._observer = new ResizeObserver(() => this._resize());
    darkScheme?.addEventListener('change', () => this._scheduleFrame());
    this._observer.observe(this);
    this._resize();
    for (const [name, value] of this._pending) this._put(name, value);
    this._pending = [];
    this._refreshModel(false);
    this._resolveReady(this);
  }

  // --- requests ---------------------------------------------------------

  _request(request) {
    if (!this._id) {
      this._report({ number: 0, message: 'the control is not ready' });
      return undefined;
    }
    let answer;
    try {
      answer = JSON.parse(this._api.request(this._id, JSON.stringify(request)));
    } catch (error) {
      this._report({ number: 0, message: String(error) });
      return undefined;
    }
    if (answer.error) {
      this._report(answer.error);
      return undefined;
    }
    return answer;
  }

  _put(name, value) {
    if (!this._id) {
      this._pending.push([name, value]);
      return;
    }
    if (typeof value === 'boolean') value = value ? -1 : 0;
    this._request({ op: 'put', name, value });
    this._afterChange();
  }

  _get(name) {
    if (!this._id) return undefined;
    return this._request({ op: 'get', name })?.value;
  }

  // --- the Qt-style model ----------------------------------------------

  get bandCount() { return this._get('EQ_Number'); }
  set bandCount(count) { this._put('EQ_Number', count); }

  band(index) {
    const band = this._request({ op: 'band', index })?.value;
    return band && { frequency: band.frequency, q: band.q, gain: band.gain, type: band.type, enabled: band.enabled };
  }

  setBand(index, values) {
    const ok = this._request({ op: 'setBand', index, values }) !== undefined;
    this._afterChange();
    return ok;
  }

  edge(index) {
    const edge = this._request({ op: 'edge', index })?.value;
    return edge && { frequency: edge.frequency, minimum: edge.minimum, maximum: edge.maximum, enabled: edge.enabled,
      slope: edge.slope };
  }

  setEdge(index, values) {
    const ok = this._request({ op: 'setEdge', index, values }) !== undefined;
    this._afterChange();
    return ok;
  }

  get preset() { return this._request({ op: 'preset' })?.value; }
  set preset(text) {
    this._request({ op: 'setPreset', text: typeof text === 'string' ? text : JSON.stringify(text) });
    this._afterChange();
  }

  undo() { const done = this._request({ op: 'undo' })?.value === true; this._afterChange(); return done; }
  redo() { const done = this._request({ op: 'redo' })?.value === true; this._afterChange(); return done; }

  // An AudioWorkletNode that filters its input as this element's equalizer
  // does, following every change (the processor's own ramp). Resolves once
  // the worklet runs.
  async createAudioNode(context) {
    await this.ready;
    if (!dspModulePromise) {
      const url = new URL('./vandrel-dsp.wasm', import.meta.url);
      dspModulePromise = fetch(url).then((response) => response.arrayBuffer()).then((bytes) => WebAssembly.compile(bytes));
    }
    const wasm = await dspModulePromise;
    if (!workletContexts.has(context)) {
      workletContexts.set(context, context.audioWorklet.addModule(new URL('./vandrel-eq-worklet.js', import.meta.url)));
    }
    await workletContexts.get(context);
    const sections = () => {
      const answer = this._request({ op: 'sections', sampleRate: context.sampleRate });
      if (!answer) return null;
      const data = new Float64Array(answer.sections.length + 1);
      data.set(answer.sections);
      data[answer.sections.length] = answer.sampleRate;
      return data;
    };
    const first = sections();
    if (!first) throw new Error('the equalizer cannot be designed at this sample rate');
    const node = new AudioWorkletNode(context, 'vandrel-eq', {
      numberOfInputs: 1, numberOfOutputs: 1, outputChannelCount: [2], processorOptions: { wasm, sections: first },
    });
    const publish = () => {
      const data = sections();
      if (data) node.port.postMessage(data, [data.buffer]);
    };
    this._audioNodes.add(publish);
    node.addEventListener('processorerror', () => this._report({ number: 0, message: 'the audio processor failed' }));
    return node;
  }

  // A spectrum behind the curve: frequencies in Hz (ascending, above 0) and
  // levels in dB on the graph's scale, as many as there are frequencies.
  setSpectrum(frequencies, levels) {
    return this._request({ op: 'spectrum', frequencies: Array.from(frequencies), levels: Array.from(levels) }) !== undefined;
  }

  // Shows the spectrum's area (or not) in a colour (0x00BBGGRR).
  setAnalyzer(show, color = 0x503c28) {
    return this._request({ op: 'analyzer', show: Boolean(show), color: color >>> 0 }) !== undefined;
  }

  // The control's full state as its diagnostic JSON, for tests and tools.
  diagnosticState() { return this._request({ op: 'state' })?.value; }

  // --- events -----------------------------------------------------------

  // Called by the module inside the control's event: listeners run now, and
  // what they assign to detail goes back into the control.
  _dispatchControlEvent(name, detailText) {
    const detail = JSON.parse(detailText);
    const type = EventNames[name] ?? name.toLowerCase();
    this.dispatchEvent(new CustomEvent(type, { detail, bubbles: true, composed: true }));
    return JSON.stringify(detail);
  }

  _notice(kind, detailText) {
    const detail = detailText ? JSON.parse(detailText) : null;
    if (kind === 'frame') this._scheduleFrame();
    else if (kind === 'cursor') this.style.cursor = Cursors[detail] ?? 'default';
    else if (kind === 'error') this._report(detail);
  }

  // System colour 0x800000nn as the page gives it: the element's CSS custom
  // property --vandrel-system-color-<nn> (any CSS colour), else under
  // prefers-color-scheme: dark a dark palette's, else the classic one (-1).
  _systemColor(index) {
    const custom = getComputedStyle(this).getPropertyValue(`--vandrel-system-color-${index}`).trim();
    const dark = darkScheme?.matches ? DarkPalette[index] : undefined;
    const css = custom || dark;
    if (!css) return -1;
    const rgb = cssToRgb(css);
    return rgb === null ? -1 : rgb;
  }

  _report(error) {
    const detail = { number: error.number ?? 0, message: error.message ?? String(error) };
    this.dispatchEvent(new CustomEvent('error', { detail }));
  }

  // After anything that may have changed the equalizer: bandchange and
  // edgechange for what differs, and the sliders.
  _afterChange() {
    if (this._id) this._refreshModel(true);
  }

  _refreshModel(announce) {
    const model = this._request({ op: 'model' })?.value;
    if (!model) return;
    const before = this._model;
    this._model = model;
    const changed = !before || JSON.stringify(before.bands) !== JSON.stringify(model.bands)
      || JSON.stringify(before.edges) !== JSON.stringify(model.edges) || before.bandCount !== model.bandCount
      || before.bypass !== model.bypass;
    if (changed) for (const publish of this._audioNodes) publish();
    if (announce && before) {
      const same = (a, b) => JSON.stringify({ ...a, marker: 0 }) === JSON.stringify({ ...b, marker: 0 });
      model.bands.forEach((band, index) => {
        if (!same(band, before.bands[index]) || (index < model.bandCount) !== (index < before.bandCount))
          this.dispatchEvent(new CustomEvent('bandchange', { detail: { index } }));
      });
      model.edges.forEach((edge, index) => {
        if (!same(edge, before.edges[index])) this.dispatchEvent(new CustomEvent('edgechange', { detail: { index } }));
      });
    }
    this._updateSliders();
  }

  // Each visible band and edge as an ARIA slider over its marker; the one
  // the control's keys act on is the active descendant.
  _updateSliders() {
    const model = this._model;
    const wanted = [];
    model.bands.forEach((band, index) => {
      if (index < model.bandCount && band.marker.visible) wanted.push({ key: `band-${index}`, text: bandText(index, band),
        value: band.frequency, marker: band.marker, focus: model.focus?.kind === 'band' && model.focus.index === index });
    });
    model.edges.forEach((edge, index) => {
      if (edge.marker.visible) wanted.push({ key: `edge-${index}`, text: edgeText(index, edge), value: edge.frequency,
        marker: edge.marker, focus: model.focus?.kind === 'edge' && model.focus.index === index });
    });
    const existing = new Map([...this._sliders.children].map((node) => [node.dataset.key, node]));
    let active = null;
    for (const item of wanted) {
      let node = existing.get(item.key);
      existing.delete(item.key);
      if (!node) {
        node = document.createElement('div');
        node.dataset.key = item.key;
        node.id = `vandrel-${item.key}`;
        node.setAttribute('role', 'slider');
        node.setAttribute('aria-valuemin', '20');
        node.setAttribute('aria-valuemax', '20000');
        node.setAttribute('aria-orientation', 'horizontal');
        this._sliders.appendChild(node);
      }
      node.setAttribute('aria-valuenow', String(Math.round(item.value)));
      node.setAttribute('aria-valuetext', item.text);
      node.setAttribute('aria-label', item.text.split(',')[0]);
      const m = item.marker;
      node.style.left = `${m.left}px`;
      node.style.top = `${m.top}px`;
      node.style.width = `${m.width}px`;
      node.style.height = `${m.height}px`;
      if (item.focus) active = node.id;
    }
    for (const node of existing.values()) node.remove();
    // The sliders sit in the shadow tree: the host names the focused one.
    if (active && this._model.hasFocus) this.setAttribute('aria-activedescendant', active);
    else this.removeAttribute('aria-activedescendant');
    this.setAttribute('role', 'group');
    if (!this.hasAttribute('aria-label')) this.setAttribute('aria-label', 'Equalizer');
  }

  // The sliders for assistive technology and tests: [{role, valuetext}].
  get sliders() {
    return [...this._sliders.children].map((node) => ({
      key: node.dataset.key, role: node.getAttribute('role'), valuenow: Number(node.getAttribute('aria-valuenow')),
      valuetext: node.getAttribute('aria-valuetext'),
    }));
  }

  // --- input ------------------------------------------------------------

  _attachInput() {
    const canvas = this._canvas;
    const point = (event) => {
      const rect = this.getBoundingClientRect();
      return [event.clientX - rect.left, event.clientY - rect.top];
    };
    const guard = (handler) => (event) => {
      try {
        handler(event);
      } catch (error) {
        this._report({ number: 0, message: String(error) });
      }
    };
    const buttonOf = { 0: 1, 1: 4, 2: 2 };
    canvas.addEventListener('pointerdown', guard((event) => {
      const button = buttonOf[event.button];
      if (!button) return;
      canvas.setPointerCapture(event.pointerId);
      this.focus({ preventScroll: true });
      const [x, y] = point(event);
      const action = event.detail === 2 && button === 1 ? Action.DoubleClick : Action.Down;
      this._api.pointer(this._id, action, x, y, button, modifiers(event));
      this._afterChange();
      event.preventDefault();
    }));
    canvas.addEventListener('pointermove', guard((event) => {
      const [x, y] = point(event);
      this._api.pointer(this._id, Action.Move, x, y, event.buttons & 7, modifiers(event));
      if (event.buttons) this._afterChange();
    }));
    const release = guard((event) => {
      const button = buttonOf[event.button];
      if (!button) return;
      if (canvas.hasPointerCapture(event.pointerId)) canvas.releasePointerCapture(event.pointerId);
      const [x, y] = point(event);
      this._api.pointer(this._id, Action.Up, x, y, button, modifiers(event));
      this._afterChange();
    });
    canvas.addEventListener('pointerup', release);
    canvas.addEventListener('pointercancel', release);
    canvas.addEventListener('contextmenu', (event) => event.preventDefault());
    canvas.addEventListener('wheel', guard((event) => {
      const [x, y] = point(event);
      const scale = event.deltaMode === 1 ? 40 : event.deltaMode === 2 ? 360 : 1.2;
      this._api.wheel(this._id, x, y, -event.deltaY * scale, event.shiftKey ? 1 : 0);
      this._afterChange();
      event.preventDefault();
    }), { passive: false });
    this.addEventListener('keydown', guard((event) => {
      const key = Keys[event.key];
      if (!key) return;
      const before = this._model?.focus;
      this._api.key(this._id, key, modifiers(event));
      this._afterChange();
      // Tab walks the markers; past the last one (or before the first) it
      // leaves the element as everywhere else.
      if (key === Keys.Tab) {
        const after = this._model?.focus;
        const wrapped = !after || (before && after.kind === before.kind && after.index === before.index)
          || (!event.shiftKey && before && after.kind === 'band' && after.index === 0 && before.kind !== 'band')
          || (!event.shiftKey && before && after.kind === 'band' && after.index < before.index && before.kind === 'band');
        if (!wrapped) event.preventDefault();
        return;
      }
      event.preventDefault();
    }));
    this.addEventListener('focus', guard(() => { this._api.focus(this._id, 1); this._afterChange(); }));
    this.addEventListener('blur', guard(() => { this._api.focus(this._id, 0); this._afterChange(); }));
  }

  // --- size and drawing -------------------------------------------------

  _resize() {
    const rect = this.getBoundingClientRect();
    const ratio = window.devicePixelRatio || 1;
    const width = Math.max(0, rect.width);
    const height = Math.max(0, rect.height);
    if (width === this._size.width && height === this._size.height && ratio === this._size.ratio) return;
    this._size = { width, height, ratio };
    this._canvas.width = Math.round(width * ratio);
    this._canvas.height = Math.round(height * ratio);
    const status = this._api.setExtent(this._id, width, height);
    if (status < 0) this._report({ number: 0, message: `SetExtent failed (0x${(status >>> 0).toString(16)})` });
    this._afterChange();
    this._draw();
  }

  _scheduleFrame() {
    if (this._framePending) return;
    this._framePending = true;
    requestAnimationFrame(() => {
      this._framePending = false;
      this._draw();
    });
  }

  // Draws now (tests and measurements call it to have the frame at once).
  drawNow() { this._framePending = false; this._draw(); }

  // The last frame's glyph cells in device pixels, [x0, y0, x1, y1] each:
  // where text lies, which a comparison with another renderer leaves out.
  get glyphCells() { return this._glyphCells ?? []; }

  // How many frames were drawn: a test waits for it to grow.
  get framesDrawn() { return this._drawn; }

  _draw() {
    if (!this._id) return;
    const ratio = this._size.ratio;
    const pointer = this._api.frame(this._id, ratio);
    if (!pointer) {
      this._report({ number: 0, message: 'the control gave no frame' });
      return;
    }
    this._glyphCells = playFrame(this._canvas, this._api.heap(), pointer / 8);
    this._drawn++;
  }

  static get memberNames() {
    return VandrelEq._memberNames;
  }
}

// Every automation property of both interfaces as a JS property of the same
// name.
VandrelEq._memberNames = [
  'EQ_Number', 'dBF_BackColor', 'Number_BackColor', 'Net_BackColor', 'Curve_BackColor', 'BackColor1', 'BackColor2',
  'EQ_Index', 'EQ_F', 'EQ_Q', 'EQ_dB', 'EQ_Type', 'HP_F', 'LP_F', 'LP_Enable', 'HP_Enable', 'dB_Max', 'dB_Min',
  'LP_Max', 'HP_Max', 'LP_Min', 'HP_Min', 'HLP_Type', 'Draw_Enble', 'ShowReadout', 'KeepGrabOffset', 'GainScale',
  'LP_Slope', 'HP_Slope', 'EQ_Enabled', 'Bypass', 'BandCommand',
];
for (const name of VandrelEq._memberNames) {
  Object.defineProperty(VandrelEq.prototype, name, {
    get() { return this._get(name); },
    set(value) { this._put(name, value); },
    configurable: true,
  });
}

// --- colours ----------------------------------------------------------------
// The system colours a dark page gives (window, window text, button face and
// text, highlight, tooltip), by index of 0x800000nn.
const DarkPalette = { 4: '#2b2b2b', 5: '#1e1e1e', 8: '#e6e6e6', 9: '#e6e6e6', 15: '#2b2b2b', 18: '#e6e6e6',
  13: '#3a6ea5', 14: '#ffffff', 23: '#e6e6e6', 24: '#3a3a2a' };
const darkScheme = typeof matchMedia === 'function' ? matchMedia('(prefers-color-scheme: dark)') : null;
let colorProbe = null;

// Any CSS colour as 0x00BBGGRR, through a 1 x 1 canvas; null if unreadable.
function cssToRgb(css) {
  colorProbe ??= new OffscreenCanvas(1, 1).getContext('2d', { willReadFrequently: true });
  colorProbe.clearRect(0, 0, 1, 1);
  colorProbe.fillStyle = '#000';
  colorProbe.fillStyle = css;
  colorProbe.fillRect(0, 0, 1, 1);
  const [r, g, b, a] = colorProbe.getImageData(0, 0, 1, 1).data;
  return a === 0 ? null : r | (g << 8) | (b << 16);
}

// --- drawing --------------------------------------------------------------
// The control's frame is a display list in device pixels (framework/
// display_list.h), flattened by the module: a header of 6 numbers, 20 per
// item, 4 per box, 2 per point. Played here as the desktop's Cairo player
// plays it: strokes of one path stroked together with round caps and joins,
// each item in its clip, glyphs centred in their cells.
const ItemSize = 20;
const Kind = { Boxes: 0, Stroke: 1, Area: 2, Glyph: 3 };
// The faces the desktop looks for first, then the platform's.
const GlyphFaces = '"AR PL UMing CN", "AR PL UMing TW", "AR PL UMing HK", SimSun, "Noto Serif CJK SC", monospace';

function playFrame(canvas, heap, at) {
  const itemCount = heap[at], boxCount = heap[at + 1], width = heap[at + 3], height = heap[at + 4];
  if (canvas.width !== width || canvas.height !== height) {
    canvas.width = width;
    canvas.height = height;
  }
  const items = at + 6;
  const boxes = items + itemCount * ItemSize;
  const points = boxes + boxCount * 4;
  const c = canvas.getContext('2d');
  c.setTransform(1, 0, 0, 1, 0, 0);
  c.clearRect(0, 0, width, height);
  c.lineCap = 'round';
  c.lineJoin = 'round';
  let clip = null;
  let pathOpen = false;
  let font = '';
  const glyphs = [];
  c.save();
  for (let i = 0; i < itemCount; i++) {
    const p = items + i * ItemSize;
    const kind = heap[p];
    const cx0 = heap[p + 7], cy0 = heap[p + 8], cx1 = heap[p + 9], cy1 = heap[p + 10];
    const sameClip = clip && clip[0] === cx0 && clip[1] === cy0 && clip[2] === cx1 && clip[3] === cy1;
    if (pathOpen && (kind !== Kind.Stroke || heap[p + 1] || !sameClip)) {
      c.stroke();
      pathOpen = false;
    }
    if (!sameClip) {
      c.restore();
      c.save();
      clip = [cx0, cy0, cx1, cy1];
      c.beginPath();
      c.rect(cx0, cy0, cx1 - cx0, cy1 - cy0);
      c.clip();
      font = '';
    }
    const color = `rgb(${heap[p + 4]},${heap[p + 5]},${heap[p + 6]})`;
    const first = heap[p + 17], count = heap[p + 18];
    switch (kind) {
      case Kind.Boxes:
        c.fillStyle = color;
        c.beginPath();
        for (let b = boxes + first * 4, end = b + count * 4; b < end; b += 4) c.rect(heap[b], heap[b + 1], heap[b + 2], heap[b + 3]);
        c.fill();
        break;
      case Kind.Stroke:
        if (!pathOpen) {
          c.strokeStyle = color;
          c.lineWidth = heap[p + 15];
          c.beginPath();
          pathOpen = true;
        }
        if (heap[p + 2]) c.moveTo(heap[p + 11], heap[p + 12]);
        c.lineTo(heap[p + 13], heap[p + 14]);
        break;
      case Kind.Area: {
        if (count === 0) break;
        const base = heap[p + 16];
        const q = points + first * 2;
        c.fillStyle = color;
        c.beginPath();
        c.moveTo(heap[q], base);
        for (let k = 0; k < count; k++) c.lineTo(heap[q + 2 * k], heap[q + 2 * k + 1]);
        c.lineTo(heap[q + 2 * (count - 1)], base);
        c.closePath();
        c.fill();
        break;
      }
      case Kind.Glyph: {
        const size = heap[p + 15];
        const wanted = `${size}px ${GlyphFaces}`;
        if (font !== wanted) {
          c.font = wanted;
          c.textBaseline = 'alphabetic';
          c.textAlign = 'left';
          font = wanted;
        }
        c.fillStyle = color;
        const text = String.fromCodePoint(heap[p + 19]);
        glyphs.push([heap[p + 11], heap[p + 12], heap[p + 11] + heap[p + 13], heap[p + 12] + heap[p + 14]]);
        const metrics = c.measureText(text);
        const ascent = metrics.fontBoundingBoxAscent ?? size * 0.8;
        const descent = metrics.fontBoundingBoxDescent ?? size * 0.2;
        const x = heap[p + 11] + (heap[p + 13] - metrics.width) / 2;
        const baseline = (heap[p + 14] - (ascent + descent)) / 2 + ascent;
        if (heap[p + 3]) c.fillText(text, x, heap[p + 12] + baseline);
        else c.fillText(text, Math.round(x), heap[p + 12] + Math.round(baseline));
        break;
      }
    }
  }
  if (pathOpen) c.stroke();
  c.restore();
  return glyphs;
}

if (!customElements.get('vandrel-eq')) customElements.define('vandrel-eq', VandrelEq);

export { loadModule };
