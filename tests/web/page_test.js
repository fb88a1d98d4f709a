// The web page in a real browser: Debian's chromium, headless, driven by playwright-core. The
// page is served from build/web on 127.0.0.1; files go in through its file input, and what the
// download links give must be the native program's bytes. Run by scripts/test-web.
// Usage: node --test tests/web/page_test.js   (FACETOR_EXE names the native program;
//        FACETOR_SCREENSHOT, if set, names a PNG file for a picture of the page)
const test = require('node:test');
const assert = require('node:assert');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');

const root = path.join(__dirname, '..', '..');
const web = path.join(root, 'build', 'web');
const native = path.resolve(process.env.FACETOR_EXE || path.join(root, 'build', 'release', 'facetor'));
const { chromium } = require(path.join(root, 'web', 'node_modules', 'playwright-core'));

const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css',
                '.wasm': 'application/wasm', '.ldr': 'text/plain' };

// Serves build/web, and nothing above it, on a free port of 127.0.0.1.
function serve() {
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    const file = path.join(web, path.normalize(decodeURIComponent(url.pathname)).replace(/\/$/, '/index.html'));
    if (!file.startsWith(web + path.sep) || !fs.existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

function nativeOutput(args, name, bytes) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'facetor-page-'));
  try {
    fs.writeFileSync(path.join(dir, name), bytes);
    // A part names its file: the output is named as the page names it.
    const datName = name.replace(/\.stl$/i, '') + '.dat';
    const run = spawnSync(native, [...args, name, datName], { cwd: dir });
    assert.strictEqual(run.status, 0, run.stdout.toString());
    return fs.readFileSync(path.join(dir, datName));
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

test('the page converts files as the program does, shows failures and draws the part', async (t) => {
  const server = await serve();
  const origin = `http://127.0.0.1:${server.address().port}`;
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
           '--disable-background-networking', '--disable-component-update', '--disable-sync',
           '--no-first-run', '--disable-quic'],
  });
  t.after(async () => {
    await browser.close();
    server.close();
  });
  const page = await browser.newPage({ acceptDownloads: true, viewport: { width: 1200, height: 1100 } });
  const requests = [];
  page.on('request', (request) => requests.push(request.url()));
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(`${origin}/index.html`);

  await page.check('input[name="part"]');
  await page.fill('input[name="title"]', 'Brick 1 x 2');
  await page.selectOption('select[name="units"]', 'mm');
  await page.check('input[name="z-up"]');
  await page.fill('input[name="category"]', 'Brick');
  await page.fill('input[name="license"]', '');
  await page.check('input[name="solid-colours"]');
  await page.fill('input[name="decimals"]', '2');
  await page.selectOption('select[name="origin"]', 'top');
  await page.uncheck('input[name="quads"]');
  const args = ['--units=mm', '--z-up', '--part', '--title=Brick 1 x 2', '--category=Brick', '--license=none',
                '--solid-colours', '--decimals=2', '--origin=top', '--no-quads'];
  const inputs = ['examples/brick.stl', 'tests/fixtures/cube_openscad_binary.stl', 'tests/fixtures/cube_admesh.stl']
    .map((file) => ({ name: path.basename(file), mimeType: 'model/stl', buffer: fs.readFileSync(path.join(root, file)) }));
  const broken = { name: 'broken.stl', mimeType: 'model/stl', buffer: Buffer.alloc(84 + 50 + 7) };
  await page.setInputFiles('#files', [inputs[0], broken, ...inputs.slice(1)]);

  await page.waitForFunction((count) => document.querySelectorAll('.result.converted, .result.failed').length === count,
                             inputs.length + 1, { timeout: 60000 });
  for (const input of inputs) {
    const box = page.locator('.result', { has: page.locator('h2', { hasText: input.name }) });
    const datName = input.name.replace(/\.stl$/i, '.dat');
    const link = box.locator(`a[download="${datName}"]`);
    const [download] = await Promise.all([page.waitForEvent('download'), link.click()]);
    const saved = fs.readFileSync(await download.path());
    assert.ok(saved.equals(nativeOutput(args, input.name, input.buffer)), `${input.name}: other bytes`);
    assert.match(await box.locator('pre.stats').textContent(), /BFC CERTIFY CCW/);
  }
  const failed = page.locator('.result.failed');
  assert.strictEqual(await failed.locator('h2').textContent(), 'broken.stl');
  assert.strictEqual(await failed.locator('pre.message').textContent(), 'Cannot read STL file broken.stl.\n');

  // The first file converted is drawn: a good share of the view's pixels are the part's.
  await page.waitForSelector('#view[data-drawn="brick.dat"]');
  const share = await page.evaluate(() => {
    const canvas = document.querySelector('#viewer canvas');
    const copy = document.createElement('canvas');
    copy.width = canvas.width;
    copy.height = canvas.height;
    const context = copy.getContext('2d');
    context.drawImage(canvas, 0, 0);
    const { data } = context.getImageData(0, 0, copy.width, copy.height);
    let part = 0;
    for (let i = 0; i < data.length; i += 4) if (data[i] + data[i + 1] + data[i + 2] < 3 * 235) ++part;
    return part / (data.length / 4);
  });
  assert.ok(share > 0.03, `the part covers ${(share * 100).toFixed(1)}% of the view`);
  if (process.env.FACETOR_SCREENSHOT) await page.screenshot({ path: process.env.FACETOR_SCREENSHOT, fullPage: true });

  assert.deepStrictEqual(errors, []);
  const elsewhere = requests.filter((url) => !url.startsWith(`${origin}/`) && !url.startsWith('blob:'));
  assert.deepStrictEqual(elsewhere, [], 'every request stays on 127.0.0.1');
});
