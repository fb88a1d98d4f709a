// Converts files off the page's thread, one at a time, with the WebAssembly build of facetor.
importScripts('facetor-web.js', 'facetor-api.js');

// The module's bytes are fetched here and handed over, which works the same in every browser
// and in node (see tests/web).
const ready = fetch('facetor-web.wasm')
  .then((response) => response.arrayBuffer())
  .then((wasmBinary) => createFacetor({ wasmBinary }));

onmessage = async ({ data: { id, file, args } }) => {
  const facetor = await ready;
  const bytes = new Uint8Array(new FileReaderSync().readAsArrayBuffer(file));
  const progress = (done, total) => postMessage({ id, type: 'progress', done, total });
  const result = facetorConvert(facetor, args, file.name, bytes, progress);
  postMessage({ id, type: 'done', ...result }, [result.dat.buffer]);
};
