// Runs one sample of the gallery in this page. The URL takes the desktop host's automation:
//   ?frames=N&dt=S&seed=N&size=WxH&input=SCRIPT&screenshot=1&dumpui=1&dumpscene=1&stats=1
// (input is the text of an input script, lines separated by newlines, URL-encoded). When the run
// ends, window.keloResult holds the exit code, the log and the outputs asked for (the screenshot
// as base64 PNG), for a test driver to read.
(function () {
  'use strict';
  const sampleId = document.currentScript.dataset.sample;
  const params = new URLSearchParams(location.search);
  const status = document.getElementById('status');
  const canvas = document.getElementById('canvas');
  const log = [];
  const started = performance.now();
  const OUT = '/out';
  const args = [sampleId];
  let firstFrameMs = null;

  // Options that take a value, copied through when the URL gives them.
  for (const [param, option] of [['frames', '--frames'], ['dt', '--dt'], ['seed', '--seed'],
                                 ['platform', '--platform'], ['maxfps', '--max-fps']]) {
    if (params.has(param)) args.push(option, params.get(param));
  }
  args.push('--size', params.get('size') || '1280x720');
  if (params.get('stats') === '1') args.push('--stats');
  if (params.get('touch') === '1') args.push('--touch-emulation');
  const outputs = {screenshot: 'screenshot.png', dumpui: 'ui.xml', dumpscene: 'scene.xml'};
  const optionOf = {screenshot: '--screenshot', dumpui: '--dump-ui', dumpscene: '--dump-scene'};
  for (const key of Object.keys(outputs)) {
    if (params.get(key) === '1') args.push(optionOf[key], OUT + '/' + outputs[key]);
  }
  if (params.has('input')) args.push('--input', '/tmp/input.txt');

  // The Data files the sample did not open while starting arrive after the first frame, a few at
  // a time, for what it opens later (a sound on a click, a scene loaded on a key).
  function fetchRest(FS, files) {
    const queue = files.slice();
    const next = () => {
      const file = queue.shift();
      if (!file) return;
      fetch('data/' + file).then((r) => r.ok ? r.arrayBuffer() : Promise.reject(new Error(r.status)))
        .then((buffer) => {
          const target = '/Data/' + file;
          FS.mkdirTree(target.substring(0, target.lastIndexOf('/')));
          if (FS.analyzePath(target).exists) return;
          FS.writeFile(target, new Uint8Array(buffer));
          // Dated like the packaged files, so that it is not taken for a save (saves.js).
          FS.utime(target, 0, 0);
        })
        .catch((e) => log.push('could not fetch Data/' + file + ': ' + e.message))
        .then(next);
    };
    for (let i = 0; i < 4; ++i) next();
  }

  function readOutput(FS, name, binary) {
    try {
      const data = FS.readFile(OUT + '/' + name, binary ? {} : {encoding: 'utf8'});
      if (!binary) return data;
      let text = '';
      for (let i = 0; i < data.length; i += 0x8000) text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
      return btoa(text);
    } catch (e) {
      return null;
    }
  }

  window.Module = Object.assign(window.Module || {}, {
    canvas: canvas,
    locateFile: (file) => file.endsWith('.data') ? 'packages/' + file : file,
    print: (text) => { log.push(text); console.log(text); },
    printErr: (text) => { log.push(text); console.warn(text); },
    preRun: [function () {
      const FS = Module.FS;
      FS.mkdir(OUT);
      if (params.has('input')) FS.writeFile('/tmp/input.txt', params.get('input'));
      if (window.KeloSaves) window.KeloSaves.restore(Module);
    }],
    onRuntimeInitialized: function () {
      status.textContent = 'Running';
      canvas.focus();
      Module.callMain(args);
    },
    onFirstFrame: function () {
      firstFrameMs = performance.now() - started;
      status.textContent = '';
      fetchRest(Module.FS, window.keloLazyData || []);
    },
    onSampleFinished: function (code) {
      const FS = Module.FS;
      const finish = () => {
        window.keloResult = {
          code: code,
          log: log,
          firstFrameMs: firstFrameMs,
          restoredSaves: window.KeloSaves ? window.KeloSaves.restored : [],
          screenshot: readOutput(FS, outputs.screenshot, true),
          ui: readOutput(FS, outputs.dumpui, false),
          scene: readOutput(FS, outputs.dumpscene, false),
        };
        status.textContent = code === 0 ? 'The sample has ended.' : 'The sample ended with an error (code ' + code + ').';
      };
      // The saves reach persistent storage before the run counts as over.
      if (window.KeloSaves) {
        window.KeloSaves.stop();
        window.KeloSaves.store(Module, finish);
      } else {
        finish();
      }
    },
    setStatus: (text) => { if (text) status.textContent = text; },
  });
  window.addEventListener('error', (e) => { log.push('page error: ' + e.message); });
})();
