// The equalizer's filters on the audio thread: dsp/'s processor in the bare
// module vandrel-dsp.wasm, compiled by the page and handed over. process()
// copies samples into the module's fixed buffers and back and allocates
// nothing; new sections arrive as messages and are published between blocks.

class VandrelEqProcessor extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const module = options.processorOptions.wasm;
    // The module asks only for proc_exit, which nothing here calls.
    const imports = {};
    for (const entry of WebAssembly.Module.imports(module)) {
      imports[entry.module] ??= {};
      imports[entry.module][entry.name] = () => { throw new Error(`${entry.name} is not available`); };
    }
    const instance = new WebAssembly.Instance(module, imports);
    this.exports = instance.exports;
    this.exports._initialize?.();
    this.exports.vandrel_dsp_start();
    this.maxFrames = this.exports.vandrel_dsp_max_frames();
    this.bindViews();
    // The equalizer at creation, in place before the first block.
    this.coefficients.set(options.processorOptions.sections);
    this.exports.vandrel_dsp_publish(1);
    this.port.onmessage = (event) => {
      this.bindViews();
      this.coefficients.set(event.data);
      this.exports.vandrel_dsp_publish(0);
    };
  }

  // Views of the module's memory (again only if it grew, which it does not).
  bindViews() {
    const buffer = this.exports.memory.buffer;
    if (this.buffer === buffer) return;
    this.buffer = buffer;
    const count = (this.coefficientCount ??= 48 * 6 + 1);
    this.coefficients = new Float64Array(buffer, this.exports.vandrel_dsp_coefficients(), count);
    this.channels = [0, 1].map((c) => new Float32Array(buffer, this.exports.vandrel_dsp_channel(c), this.maxFrames));
  }

  process(inputs, outputs) {
    const input = inputs[0];
    const output = outputs[0];
    const frames = output[0].length;
    if (!input || input.length === 0) {
      for (const channel of output) channel.fill(0);
      return true;
    }
    const channelCount = Math.min(2, input.length);
    for (let c = 0; c < channelCount; c++) this.channels[c].set(input[c]);
    this.exports.vandrel_dsp_process(channelCount, frames);
    for (let c = 0; c < output.length; c++) output[c].set(this.channels[Math.min(c, channelCount - 1)].subarray(0, frames));
    return true;
  }
}

registerProcessor('vandrel-eq', VandrelEqProcessor);
