// The WebAssembly build of facetor against the native program: every fixture and example,
// plain and as a part, with and without moved coordinates, must give the same bytes, messages
// and --stats lines. Run by scripts/test-web after scripts/web has built build/web/.
// Usage: node --test tests/web/module_test.js   (FACETOR_EXE names the native program)
const test = require('node:test');
const assert = require('node:assert');
const { execFileSync, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const root = path.join(__dirname, '..', '..');
const web = path.join(root, 'build', 'web');
const native = path.resolve(process.env.FACETOR_EXE || path.join(root, 'build', 'release', 'facetor'));
const createFacetor = require(path.join(web, 'facetor-web.js'));
const { facetorConvert } = require(path.join(web, 'facetor-api.js'));

const loaded = createFacetor({ wasmBinary: fs.readFileSync(path.join(web, 'facetor-web.wasm')) });

// Runs the native program on a copy of `bytes` named `name` in a folder of its own, as the
// page would name its output; returns what the module's call returns.
function runNative(args, name, bytes) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'facetor-web-'));
  try {
    fs.writeFileSync(path.join(dir, name), bytes);
    const datName = name.replace(/\.stl$/i, '') + '.dat';
    const run = spawnSync(native, [...args, '--stats', name, datName], { cwd: dir });
    const datPath = path.join(dir, datName);
    // Of a successful run's standard error, the warnings are the module's messages and the
    // rest its --stats lines.
    const err = run.stderr.toString().split(/(?<=\n)/);
    const warning = (line) => line.startsWith('Part ') || line.startsWith('STL file ');
    return {
      status: run.status,
      datName,
      dat: fs.existsSync(datPath) ? new Uint8Array(fs.readFileSync(datPath)) : new Uint8Array(),
      // Messages go to standard output, but for a wrong command line's on standard error.
      messages: run.stdout.toString() + (run.status === 0 ? err.filter(warning) : err).join(''),
      stats: run.status === 0 ? err.filter((line) => !warning(line)).join('') : '',
    };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

const inputs = [
  ...fs.readdirSync(path.join(root, 'tests', 'fixtures')).filter((f) => f.endsWith('.stl'))
    .map((f) => path.join(root, 'tests', 'fixtures', f)),
  ...fs.readdirSync(path.join(root, 'examples')).map((f) => path.join(root, 'examples', f)),
];
const optionSets = [[], ['--part'], ['--scale=2.5', '--z-up'],
                    ['--part', '--units=mm', '-u', '--edges=45', '--author=Ann', '--solid-colours',
                     '--license=none', '--category=Brick'],
                    ['--part', '--decimals=1', '--origin=top', '--no-quads']];

test('every fixture and example converts to the native program\'s bytes', async () => {
  const facetor = await loaded;
  for (const input of inputs) {
    const bytes = new Uint8Array(fs.readFileSync(input));
    for (const args of optionSets) {
      const name = path.basename(input);
      const got = facetorConvert(facetor, args, name, bytes);
      const want = runNative(args, name, bytes);
      const row = `${name} ${args.join(' ')}`;
      assert.strictEqual(got.status, 0, `${row}: ${got.messages}`);
      assert.strictEqual(got.datName, want.datName, row);
      assert.ok(Buffer.from(got.dat).equals(Buffer.from(want.dat)), `${row}: other bytes`);
      assert.strictEqual(got.stats, want.stats, row);
      assert.strictEqual(got.messages, want.messages, row);
    }
  }
});

test('a file that fails, and a wrong option, get the program\'s message and status', async () => {
  const facetor = await loaded;
  const broken = new Uint8Array(84 + 50 + 7);  // binary by its NUL, but no whole record
  const rows = [
    { why: 'a truncated binary file', args: [], name: 'broken.stl', bytes: broken },
    { why: 'a scale factor that is no number', args: ['--scale=abc'], name: 'a.stl',
      bytes: new Uint8Array() },
    { why: 'a part option without --part', args: ['--title=T'], name: 'a.stl',
      bytes: new Uint8Array() },
  ];
  for (const { why, args, name, bytes } of rows) {
    const got = facetorConvert(facetor, args, name, bytes);
    const want = runNative(args, name, bytes);
    assert.notStrictEqual(got.status, 0, why);
    assert.strictEqual(got.status, want.status, why);
    // The page shows the message line without the usage that follows it on a command line.
    assert.match(got.messages, /^[^\n]+\.\n$/, why);
    assert.ok(want.messages.startsWith(got.messages), `${why}: ${got.messages}`);
    assert.strictEqual(got.dat.length, 0, why);
  }
});

test('progress is reported, and a large file converts', async () => {
  const facetor = await loaded;
  // About 40 MB of ASCII STL: 150,000 facets.
  const facet = (i) => `facet normal 0 0 1\nouter loop\nvertex ${i} 0 0\nvertex ${i} 1 0\n` +
                       `vertex ${i} 0 1\nendloop\nendfacet\n`;
  const text = 'solid big\n' + Array.from({ length: 150000 }, (_, i) => facet(i)).join('') + 'endsolid big\n';
  const bytes = new TextEncoder().encode(text);
  const heard = [];
  const got = facetorConvert(facetor, [], 'big.stl', bytes, (done, total) => heard.push([done, total]));
  assert.strictEqual(got.status, 0, got.messages);
  assert.ok(heard.length > 1, 'progress was reported more than once');
  assert.deepStrictEqual(heard.at(-1), [bytes.length, bytes.length]);
  assert.ok(heard.every(([done, total], i) => total === bytes.length && (i === 0 || done >= heard[i - 1][0])));
  assert.ok(Buffer.from(got.dat).equals(Buffer.from(runNative([], 'big.stl', bytes).dat)));
});
