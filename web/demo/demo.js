// The demo page's panel: the selected band's values, presets, undo, and
// "Open audio", which plays a file (or a noise test signal) through the
// element's equalizer.

const eq = document.getElementById('eq');
const $ = (id) => document.getElementById(id);
const log = (text) => { $('log').textContent = `${text}\n${$('log').textContent}`.slice(0, 4000); };

const presets = {
  Flat: { bands: [] },
  Warm: { bands: [{ frequency: 120, q: 0.7, gain: 4, type: 'lowShelf' }, { frequency: 3500, q: 1.2, gain: -3, type: 'peaking' }] },
  Presence: { bands: [{ frequency: 2500, q: 1.5, gain: 5, type: 'peaking' }, { frequency: 9000, q: 0.7, gain: 3, type: 'highShelf' }] },
  Telephone: { bands: [{ frequency: 1000, q: 1, gain: 6, type: 'peaking' }], highPass: { frequency: 300, minimum: 20, maximum: 20000 }, lowPass: { frequency: 3400, minimum: 20, maximum: 20000 } },
};

function show() {
  const index = Number($('index').value);
  const band = eq.band(index);
  if (!band) return;
  $('frequency').value = band.frequency.toFixed(0);
  $('gain').value = band.gain.toFixed(1);
  $('q').value = band.q.toFixed(2);
  $('type').value = band.type;
  $('count').value = eq.bandCount;
  $('preset').value = eq.preset ?? '';
}

await eq.ready;
show();
eq.addEventListener('peqout', (e) => { $('index').value = e.detail.Index; log(`PEQOUT ${JSON.stringify(e.detail)}`); });
eq.addEventListener('hlpout', (e) => log(`HLPOUT ${JSON.stringify(e.detail)}`));
eq.addEventListener('editend', () => show());
eq.addEventListener('bandchange', () => show());
eq.addEventListener('error', (e) => log(`error ${e.detail.number}: ${e.detail.message}`));
for (const id of ['frequency', 'gain', 'q', 'type']) {
  $(id).addEventListener('change', () => {
    const values = { frequency: Number($('frequency').value), gain: Number($('gain').value), q: Number($('q').value), type: $('type').value };
    eq.setBand(Number($('index').value), values);
  });
}
$('index').addEventListener('change', show);
$('count').addEventListener('change', () => { eq.bandCount = Number($('count').value); show(); });
$('presets').addEventListener('change', () => {
  const chosen = presets[$('presets').value];
  if (!chosen) return;
  eq.preset = JSON.stringify({ format: 'vandrel-preset', version: 1, properties: { EQ_Number: Math.max(chosen.bands.length, 1), LP_Enable: chosen.lowPass ? -1 : 0, HP_Enable: chosen.highPass ? -1 : 0 }, ...chosen });
  show();
});
$('apply').addEventListener('click', () => { eq.preset = $('preset').value; show(); });
$('undo').addEventListener('click', () => { eq.undo(); show(); });
$('redo').addEventListener('click', () => { eq.redo(); show(); });

let audio = null;
$('open').addEventListener('click', async () => {
  if (audio) { clearInterval(audio.timer); audio.context.close(); }
  const context = new AudioContext();
  let source;
  const file = $('file').files[0];
  if (file) {
    const buffer = await context.decodeAudioData(await file.arrayBuffer());
    source = new AudioBufferSourceNode(context, { buffer, loop: true });
  } else {
    // Pink-ish noise when no file is chosen.
    const buffer = context.createBuffer(2, context.sampleRate * 2, context.sampleRate);
    for (let c = 0; c < 2; c++) {
      const data = buffer.getChannelData(c);
      let last = 0;
      for (let i = 0; i < data.length; i++) { last = 0.97 * last + 0.03 * (Math.random() * 2 - 1); data[i] = last * 2; }
    }
    source = new AudioBufferSourceNode(context, { buffer, loop: true });
  }
  const node = await eq.createAudioNode(context);
  // The spectrum of what plays, behind the curve, ten times a second.
  const analyser = new AnalyserNode(context, { fftSize: 4096, smoothingTimeConstant: 0.8 });
  source.connect(node).connect(context.destination);
  node.connect(analyser);
  source.start();
  const bins = new Float32Array(analyser.frequencyBinCount);
  const frequencies = [], levels = [];
  const timer = setInterval(() => {
    analyser.getFloatFrequencyData(bins);
    frequencies.length = levels.length = 0;
    for (let i = 1; i < bins.length; i++) {
      const f = (i * context.sampleRate) / analyser.fftSize;
      if (f < 20 || f > 20000) continue;
      frequencies.push(f);
      levels.push(Math.max(-200, Math.min(100, bins[i] + 40)));
    }
    eq.setSpectrum(frequencies, levels);
  }, 100);
  eq.setAnalyzer(true);
  audio = { context, source, timer };
  log('audio: playing through the equalizer');
});
$('stop').addEventListener('click', () => {
  if (!audio) return;
  clearInterval(audio.timer);
  audio.context.close();
  eq.setAnalyzer(false);
  audio = null;
});
