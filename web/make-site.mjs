// Writes the web gallery: the module, one page per sample with its data package, thumbnails and
// the index page. The sample list (ids, titles, descriptions, which are built) comes from the
// WebAssembly module itself, so the pages always match what it can run.
// Usage: node make-site.mjs --module DIR --data DATA_DIR --host KELO_SAMPLES --out DIR
import {execFileSync, spawn} from 'node:child_process';
import fs from 'node:fs';
import {createRequire} from 'node:module';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const opts = {};
for (let i = 2; i < process.argv.length; i += 2) opts[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
for (const key of ['module', 'data', 'host', 'out']) {
  if (!opts[key]) throw new Error(`missing --${key}`);
}
const out = path.resolve(opts.out);
fs.mkdirSync(path.join(out, 'thumbs'), {recursive: true});

// Why the samples that are not built stay on the desktop.
const DESKTOP_ONLY = {
  Chat: 'it talks to a server over UDP, which a browser page cannot send',
  SceneReplication: 'it replicates its scene between programs over UDP, which a browser page cannot send',
  Navigation: 'the navigation library (Recast/Detour) has no WebAssembly build here',
  CrowdNavigation: 'the navigation library (Recast/Detour) has no WebAssembly build here',
};

function escapeHtml(text) {
  return String(text).replace(/[&<>"]/g, (c) => ({'&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;'})[c]);
}

async function loadCatalog(moduleDir) {
  const require = createRequire(import.meta.url);
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('the module did not start in node')), 60000);
    const Module = {
      // Node has fetch but no URLs for files: hand the module its binary.
      wasmBinary: fs.readFileSync(path.resolve(moduleDir, 'kelo-web.wasm')),
      noInitialRun: true,
      print: () => {},
      printErr: () => {},
      onRuntimeInitialized() {
        clearTimeout(timer);
        const text = Module.UTF8ToString(Module.ccall('kelo_catalog', 'number', [], []));
        resolve(text.trim().split('\n').map((line) => JSON.parse(line)));
      },
    };
    // Run as a function of its Module object (a plain require would give it a fresh one).
    const file = path.resolve(moduleDir, 'kelo-web.js');
    new Function('Module', 'require', '__dirname', fs.readFileSync(file, 'utf8'))(Module, require, path.dirname(file));
  });
}

// Every file of the Data tree, relative to it (the desktop launcher's thumbnails left out).
function listData(dataDir) {
  const files = [];
  const walk = (dir) => {
    for (const entry of fs.readdirSync(path.join(dataDir, dir), {withFileTypes: true})) {
      const rel = dir ? `${dir}/${entry.name}` : entry.name;
      if (entry.isDirectory()) {
        if (rel !== 'Thumbnails') walk(rel);
      } else {
        files.push(rel);
      }
    }
  };
  walk('');
  return files.sort();
}

// A page downloads, before it starts, the files its sample opened while starting in a desktop run;
// the rest of the Data tree follows in the background after the first frame (sample-page.js).
function packageData(dataDir, name, files) {
  const packager = '/usr/share/emscripten/tools/file_packager.py';
  const list = files.map((f) => `${path.join(dataDir, f)}@/Data/${f}`);
  execFileSync('python3', [packager, path.join(out, 'packages', `${name}.data`), '--preload', ...list,
                           `--js-output=${path.join(out, 'packages', `${name}.js`)}`, '--no-node'],
               {stdio: ['ignore', 'ignore', 'inherit']});
  return `packages/${name}.js`;
}

function hasStrace() {
  try {
    execFileSync('strace', ['-V'], {stdio: 'ignore'});
    return true;
  } catch {
    return false;
  }
}

// Thumbnails as the desktop launcher makes them, a few at a time. Under strace the same run also
// tells which Data files the sample opens: returns {id: [files]} (null where that is unknown).
async function makeThumbnails(host, ids, dataDir) {
  const queue = ids.slice();
  const opened = {};
  const trace = hasStrace();
  const traceDir = fs.mkdtempSync(path.join(out, '.trace-'));
  const run = () => new Promise((resolve) => {
    const id = queue.shift();
    if (!id) return resolve();
    const shot = path.join(out, 'thumbs', `${id}.png`);
    const args = [id, '--offscreen', '--size', '480x270', '--frames', '45', '--dt', '0.033', '--seed', '1',
                  '--screenshot', shot];
    const log = path.join(traceDir, `${id}.trace`);
    const [program, programArgs] = trace ? ['strace', ['-f', '-qq', '-e', 'trace=open,openat', '-o', log, host, ...args]]
                                         : [host, args];
    const child = spawn(program, programArgs,
                        {stdio: 'ignore', env: {...process.env, SDL_VIDEODRIVER: 'offscreen', SDL_AUDIODRIVER: 'dummy'}});
    const timer = setTimeout(() => child.kill('SIGKILL'), 120000);
    child.on('exit', (code) => {
      clearTimeout(timer);
      opened[id] = null;
      if (trace && code === 0 && fs.existsSync(log)) {
        const prefix = fs.realpathSync(dataDir) + '/';
        const files = new Set();
        for (const line of fs.readFileSync(log, 'utf8').split('\n')) {
          const m = line.match(/open(?:at)?\((?:[^,]+, )?"([^"]+)".*= (\d+)$/);
          if (!m) continue;
          const file = path.resolve(path.dirname(host), m[1]);
          if (file.startsWith(prefix)) files.add(file.substring(prefix.length));
        }
        opened[id] = [...files].filter((f) => fs.existsSync(path.join(dataDir, f)) &&
                                              fs.statSync(path.join(dataDir, f)).isFile());
      }
      run().then(resolve);
    });
  });
  await Promise.all([run(), run(), run(), run()]);
  fs.rmSync(traceDir, {recursive: true, force: true});
  return opened;
}

// The whole gallery in menu order from the desktop host (--list gives the titles, --list-markdown
// the descriptions, lower-cased at the start); the samples the module lacks stay on the desktop.
function desktopCatalog(host) {
  if (!fs.existsSync(host)) return [];
  const titles = execFileSync(host, ['--list'], {encoding: 'utf8'}).trim().split('\n').map((l) => l.split('\t'));
  const descriptions = {};
  for (const line of execFileSync(host, ['--list-markdown'], {encoding: 'utf8'}).split('\n')) {
    const cells = line.split('|').map((c) => c.trim());
    if (cells.length >= 4 && cells[2]) descriptions[cells[1]] = cells[2].charAt(0).toUpperCase() + cells[2].slice(1);
  }
  return titles.map(([id, title]) => ({id, title, description: descriptions[id] || '', built: false}));
}

const webCatalog = await loadCatalog(opts.module);
const catalog = desktopCatalog(opts.host).map((s) => webCatalog.find((w) => w.id === s.id) || s);
for (const s of webCatalog) {
  if (!catalog.find((c) => c.id === s.id)) catalog.push(s);
}
for (const file of ['kelo-web.js', 'kelo-web.wasm']) fs.copyFileSync(path.join(opts.module, file), path.join(out, file));
for (const file of ['gallery.css', 'saves.js', 'sample-page.js']) fs.copyFileSync(path.join(here, 'page', file), path.join(out, file));
const dataDir = fs.realpathSync(opts.data);
const allFiles = listData(dataDir);
const built = catalog.filter((s) => s.built).map((s) => s.id);
// The desktop-only samples get their picture too: the card shows what the desktop build runs.
const opened = fs.existsSync(opts.host) ? await makeThumbnails(opts.host, catalog.map((s) => s.id), dataDir) : {};
fs.rmSync(path.join(out, 'packages'), {recursive: true, force: true});
fs.mkdirSync(path.join(out, 'packages'));
// The loose files, for what a page fetches after its first frame.
fs.rmSync(path.join(out, 'data'), {recursive: true, force: true});
for (const f of allFiles) {
  fs.mkdirSync(path.dirname(path.join(out, 'data', f)), {recursive: true});
  fs.copyFileSync(path.join(dataDir, f), path.join(out, 'data', f));
}
let everything = null;
const pageData = {};
for (const id of built) {
  if (opened[id]) {
    const preload = opened[id];
    const lazy = allFiles.filter((f) => !preload.includes(f));
    pageData[id] = {script: packageData(dataDir, id, preload), lazy};
  } else {
    // Nothing tells what the sample needs: it gets the whole tree.
    everything = everything || packageData(dataDir, 'all', allFiles);
    pageData[id] = {script: everything, lazy: []};
  }
}

const samplePage = fs.readFileSync(path.join(here, 'page', 'sample.html'), 'utf8');
const desktopPage = fs.readFileSync(path.join(here, 'page', 'desktop-only.html'), 'utf8');
const cards = [];
for (const s of catalog) {
  const fill = (template) => template.replaceAll('@ID@', escapeHtml(s.id)).replaceAll('@TITLE@', escapeHtml(s.title))
    .replaceAll('@DESCRIPTION@', escapeHtml(s.description))
    .replaceAll('@REASON@', escapeHtml(DESKTOP_ONLY[s.id] || 'it is not part of the web build'))
    .replaceAll('@PACKAGES@', s.built ? `<script>window.keloLazyData = ${JSON.stringify(pageData[s.id].lazy)};</script>\n` +
                                        `<script src="${pageData[s.id].script}"></script>` : '');
  fs.writeFileSync(path.join(out, `${s.id}.html`), fill(s.built ? samplePage : desktopPage));
  const thumb = fs.existsSync(path.join(out, 'thumbs', `${s.id}.png`))
    ? `<img src="thumbs/${escapeHtml(s.id)}.png" alt="" loading="lazy">` : '<span class="nothumb">no picture</span>';
  cards.push(`<a class="card${s.built ? '' : ' desktop'}" href="${escapeHtml(s.id)}.html" data-id="${escapeHtml(s.id)}">` +
             `${thumb}<h2>${escapeHtml(s.title)}</h2><p>${escapeHtml(s.description)}</p></a>`);
}
fs.writeFileSync(path.join(out, 'index.html'), `<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Kelo3D samples</title>
<link rel="stylesheet" href="gallery.css">
</head>
<body>
<header><b>Kelo3D samples</b> <span class="what">in the browser through WebGL 2</span></header>
<main class="cards">
${cards.join('\n')}
</main>
</body>
</html>
`);
console.log(`${catalog.length} sample pages (${catalog.filter((s) => s.built).length} run in the browser)`);
