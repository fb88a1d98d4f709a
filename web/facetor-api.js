// The one call into the WebAssembly build of facetor (src/web/): an STL file's bytes and the
// program's options in, the LDraw bytes, the messages and the --stats lines out. Loaded by the
// page's worker and by the tests in node.

// The texts of a run, in the order the module numbers them.
const DAT = 0, DAT_NAME = 1, MESSAGES = 2, STATS = 3;

// Converts `bytes` (a Uint8Array), the file `name`, as `facetor [args] name` would; `onProgress`
// (optional) hears (bytes read, bytes in all) now and then. Returns { status, datName, dat,
// messages, stats }: the exit status, the output's name and bytes, and the texts printed.
function facetorConvert(facetor, args, name, bytes, onProgress) {
  const encoded = new TextEncoder().encode([...args, name].map((arg) => `${arg}\0`).join(''));
  const argsAt = facetor._malloc(encoded.length);
  const bytesAt = facetor._malloc(Math.max(bytes.length, 1));
  facetor.HEAPU8.set(encoded, argsAt);
  facetor.HEAPU8.set(bytes, bytesAt);
  facetor.facetorProgress = onProgress;
  const run = facetor._facetor_web_convert(argsAt, encoded.length, bytesAt, bytes.length);
  facetor.facetorProgress = undefined;
  facetor._free(argsAt);
  facetor._free(bytesAt);
  if (!run) throw new Error('facetor: out of memory');
  // The heap may have grown during the run: HEAPU8 is looked up afresh.
  const piece = (which) => {
    const at = facetor._facetor_web_text(run, which);
    return facetor.HEAPU8.slice(at, at + facetor._facetor_web_size(run, which));
  };
  const text = (which) => new TextDecoder().decode(piece(which));
  const result = {
    status: facetor._facetor_web_status(run),
    datName: text(DAT_NAME),
    dat: piece(DAT),
    messages: text(MESSAGES),
    stats: text(STATS),
  };
  facetor._facetor_web_free(run);
  return result;
}

if (typeof module !== 'undefined') module.exports = { facetorConvert };
