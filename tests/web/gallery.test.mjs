// The web gallery in headless Chromium: the index page, the pages of samples that stay on the
// desktop, and samples run for a fixed number of fixed steps whose last frame is compared with the
// desktop image tests' references (tests/images). Every screenshot is kept in
// build-web/test-output/ to be looked at. Run by scripts/test-web after scripts/build-web.
import {after, before, test} from 'node:test';
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import {chromium} from 'playwright-core';
import {compareImages} from './compare.mjs';
import {decodePNG} from './png.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const site = path.resolve(process.env.KELO_WEB_OUT || path.join(root, 'build-web'));
const outDir = path.join(site, 'test-output');
const STEP = String(Math.fround(1 / 60));
const RUN_TIMEOUT = 180000;

// The image tests' cases (tests/images/ImageTest.cpp): frames run before the captured one, the
// input script, the reference. The browser runs frames + 1 frames and captures the last.
const CASES = [
  {id: 'StaticScene', frames: 5, script: '1 mousemove 0 150\n', reference: 'StaticScene.png'},
  {id: 'SkeletalAnimation', frames: 30, script: '1 mousemove -200 120\n', reference: 'SkeletalAnimation.png'},
  {id: 'Physics', frames: 40, script: '20 click LEFT\n', reference: 'Physics.png'},
  {id: 'HelloGUI', frames: 5, script: '', reference: 'HelloGUI.png'},
  {id: 'Sprites2D', frames: 30, script: '', reference: 'Sprites2D.png'},
];

// Worst allowed differences between SwiftShader's and llvmpipe's pictures (0..255 levels).
const MEAN_BUDGET = 1.5;
const BLOCK_BUDGET = 16;

const MIME = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.css': 'text/css',
              '.png': 'image/png', '.data': 'application/octet-stream'};
let server, baseUrl, browser;

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('which', [name], {encoding: 'utf8'}).trim();
    } catch {}
  }
  throw new Error('no chromium on PATH (set CHROMIUM)');
}

before(async () => {
  assert.ok(fs.existsSync(path.join(site, 'index.html')), `${site}/index.html is missing: run scripts/build-web`);
  fs.mkdirSync(outDir, {recursive: true});
  server = http.createServer((req, res) => {
    const file = path.join(site, decodeURIComponent(new URL(req.url, 'http://x').pathname));
    if (!file.startsWith(site + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, {'Content-Type': MIME[path.extname(file)] || 'application/octet-stream'});
    fs.createReadStream(file).pipe(res);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  baseUrl = `http://127.0.0.1:${server.address().port}`;
  browser = await chromium.launch({
    executablePath: findChromium(),
    args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
});

// Opens a sample page with URL parameters and waits for the run to end; returns keloResult.
async function runSample(id, params, duringRun, context) {
  const page = await (context || browser).newPage({viewport: {width: 1400, height: 900}});
  const errors = [];
  const consoleLines = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('console', (m) => consoleLines.push(m.text()));
  try {
    await page.goto(`${baseUrl}/${id}.html?${new URLSearchParams(params)}`);
    if (duringRun) await duringRun(page);
    try {
      await page.waitForFunction(() => window.keloResult, null, {timeout: RUN_TIMEOUT});
    } catch (e) {
      throw new Error(`${id} did not finish: ${e.message}\n${errors.concat(consoleLines).join('\n')}`);
    }
    const result = await page.evaluate(() => window.keloResult);
    result.pageErrors = errors;
    return result;
  } finally {
    await page.close();
  }
}

function keep(name, base64) {
  const file = path.join(outDir, name);
  fs.writeFileSync(file, Buffer.from(base64, 'base64'));
  return file;
}

test('the index page shows every sample with its picture, title and description, linking to its page', async () => {
  const page = await browser.newPage({viewport: {width: 1400, height: 900}});
  try {
    await page.goto(`${baseUrl}/index.html`);
    const cards = await page.$$eval('a.card', (all) => all.map((a) => ({
      id: a.dataset.id, href: a.getAttribute('href'), title: a.querySelector('h2').textContent,
      description: a.querySelector('p').textContent, desktop: a.classList.contains('desktop'),
      picture: a.querySelector('img') ? a.querySelector('img').getAttribute('src') : null,
    })));
    assert.equal(cards.length, 36);
    for (const card of cards) {
      assert.equal(card.href, `${card.id}.html`);
      assert.ok(card.title.length > 0 && card.description.length > 0, card.id);
      assert.ok(fs.existsSync(path.join(site, card.href)), card.href);
      assert.equal(card.picture, `thumbs/${card.id}.png`, card.id);
    }
    const desktopOnly = cards.filter((c) => c.desktop).map((c) => c.id).sort();
    assert.deepEqual(desktopOnly, ['Chat', 'CrowdNavigation', 'Navigation', 'SceneReplication']);
    // The pictures really load.
    await page.evaluate(() => Promise.all([...document.images].map((img) => {
      img.loading = 'eager';
      return img.decode();
    })));
    const broken = await page.$$eval('img', (all) => all.filter((i) => !i.naturalWidth).map((i) => i.src));
    assert.deepEqual(broken, []);
    await page.screenshot({path: path.join(outDir, 'index.png'), fullPage: true});
  } finally {
    await page.close();
  }
});

test('samples that need the desktop build say so instead of starting', async () => {
  const page = await browser.newPage();
  try {
    for (const id of ['Chat', 'SceneReplication', 'Navigation']) {
      await page.goto(`${baseUrl}/${id}.html`);
      const text = await page.textContent('#status');
      assert.match(text, /needs the desktop build/, id);
      assert.match(text, new RegExp(`kelo-samples ${id}`), id);
      assert.equal(await page.$('canvas'), null, id);
    }
  } finally {
    await page.close();
  }
});

for (const c of CASES) {
  test(`${c.id} in the browser looks like the desktop reference ${c.reference}`, async () => {
    const params = {frames: c.frames + 1, dt: STEP, seed: 1, screenshot: 1};
    if (c.script) params.input = c.script;
    const result = await runSample(c.id, params);
    assert.equal(result.code, 0, result.log.join('\n'));
    assert.deepEqual(result.pageErrors, []);
    assert.ok(result.screenshot, 'no screenshot came back');
    keep(`${path.basename(c.reference, '.png')}.png`, result.screenshot);
    const shot = decodePNG(Buffer.from(result.screenshot, 'base64'));
    const reference = decodePNG(fs.readFileSync(path.join(root, 'tests/images', c.reference)));
    const cmp = compareImages(shot, reference);
    const figures = `mean ${cmp.meanDifference.toFixed(2)}, worst block ${cmp.worstBlock.toFixed(1)} at ` +
                    `${cmp.worstBlockAt.join(',')}`;
    console.log(`# ${c.id}: ${figures}`);
    assert.ok(cmp.sizesMatch, `size ${shot.width}x${shot.height}`);
    assert.ok(cmp.meanDifference <= MEAN_BUDGET && cmp.worstBlock <= BLOCK_BUDGET, figures);
  });
}

// The UI's title names the control last clicked ("Hello Button!").
function windowTitle(ui) {
  const m = ui && ui.match(/name="WindowTitle"[^>]* text="([^"]*)"/);
  return m ? m[1] : null;
}

test('HelloGUI: a click from the input script reaches the button', async () => {
  const result = await runSample('HelloGUI', {frames: 8, dt: STEP, seed: 1, dumpui: 1, screenshot: 1,
                                              input: '2 mousepos 600 350\n3 click LEFT\n'});
  assert.equal(result.code, 0, result.log.join('\n'));
  keep('HelloGUI-scripted-click.png', result.screenshot);
  assert.equal(windowTitle(result.ui), 'Hello Button!');
});

test('HelloGUI: a real mouse click in the page reaches the check box', async () => {
  const result = await runSample('HelloGUI', {frames: 240, dumpui: 1, screenshot: 1}, async (page) => {
    await page.waitForFunction(() => document.getElementById('status').textContent === '', null,
                               {timeout: RUN_TIMEOUT});
    const box = await page.locator('#canvas').boundingBox();
    // The check box at (462, 308) of the 1280x720 frame, wherever the page put the canvas.
    await page.mouse.click(box.x + 462 * box.width / 1280, box.y + 308 * box.height / 720);
  });
  assert.equal(result.code, 0, result.log.join('\n'));
  keep('HelloGUI-real-click.png', result.screenshot);
  assert.equal(windowTitle(result.ui), 'Hello CheckBox!');
});

test('a scene saved with F5 is still there after the page is opened again', async () => {
  const context = await browser.newContext();
  try {
    const first = await runSample('Physics', {frames: 4, dt: STEP, input: '2 key F5\n'}, null, context);
    assert.equal(first.code, 0, first.log.join('\n'));
    assert.deepEqual(first.restoredSaves, []);
    const second = await runSample('Physics', {frames: 2, dt: STEP, dumpscene: 1, input: '0 key F7\n'}, null, context);
    assert.equal(second.code, 0, second.log.join('\n'));
    assert.deepEqual(second.restoredSaves, ['/Data/Scenes/Physics.xml']);
    assert.match(second.scene, /<scene/);
  } finally {
    await context.close();
  }
});
