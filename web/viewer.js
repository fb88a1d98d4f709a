// The 3D view of a converted file: three.js's LDraw loader draws its triangles, edge lines and
// conditional lines in the colours of colours.ldr; the mouse orbits and zooms.
// scripts/web copies three.js beside the page, its add-ons importing it by a relative path.
import * as THREE from './three/three.module.js';
import { OrbitControls } from './three/OrbitControls.js';
import { LDrawLoader } from './three/LDrawLoader.js';
import { LDrawConditionalLineMaterial } from './three/LDrawConditionalLineMaterial.js';

const section = document.getElementById('view');
const host = document.getElementById('viewer');
const about = document.getElementById('about-view');

let scene, camera, renderer, controls, shown;

// The loader with every colour facetor can write; made once.
const loader = (async () => {
  const made = new LDrawLoader();
  made.setConditionalLineMaterial(LDrawConditionalLineMaterial);
  made.smoothNormals = false;  // show the facets as written
  await made.preloadMaterials('colours.ldr');
  return made;
})();

function setUp() {
  // Kept for reading back: the browser test counts the part's pixels.
  renderer = new THREE.WebGLRenderer({ antialias: true, preserveDrawingBuffer: true });
  renderer.setPixelRatio(window.devicePixelRatio);
  host.append(renderer.domElement);
  scene = new THREE.Scene();
  scene.background = new THREE.Color(0xffffff);
  scene.add(new THREE.HemisphereLight(0xffffff, 0x777777, 2.2));
  const sun = new THREE.DirectionalLight(0xffffff, 1.5);
  sun.position.set(1, 2, 1.5);
  scene.add(sun);
  camera = new THREE.PerspectiveCamera(35, 1, 0.1, 1e6);
  controls = new OrbitControls(camera, renderer.domElement);
  controls.addEventListener('change', draw);
  new ResizeObserver(resize).observe(host);
}

function resize() {
  const { clientWidth: width, clientHeight: height } = host;
  renderer.setSize(width, height);
  camera.aspect = width / height;
  camera.updateProjectionMatrix();
  draw();
}

function draw() {
  renderer.render(scene, camera);
}

// Looks at `group` from the front, above and to the right, the whole of it in view.
function frame(group) {
  const box = new THREE.Box3().setFromObject(group);
  const centre = box.getCenter(new THREE.Vector3());
  const radius = Math.max(box.getSize(new THREE.Vector3()).length() / 2, 1e-6);
  const distance = radius / Math.sin(THREE.MathUtils.degToRad(camera.fov / 2));
  camera.position.copy(centre).add(new THREE.Vector3(0.6, 0.5, 1).normalize().multiplyScalar(distance));
  camera.near = distance / 100;
  camera.far = distance * 100;
  camera.updateProjectionMatrix();
  controls.target.copy(centre);
  controls.update();
}

// Shows the LDraw `text` of the file `name`, with `stats` (what --stats says) beside it.
export async function showPart(text, name, stats) {
  section.hidden = false;
  if (!renderer) setUp();
  const group = await new Promise(async (resolve, reject) => (await loader).parse(text, resolve, reject));
  group.rotation.x = Math.PI;  // LDraw's up is -Y
  if (shown) scene.remove(shown);
  shown = group;
  scene.add(group);
  about.replaceChildren();
  const heading = document.createElement('h2');
  heading.textContent = name;
  const counts = document.createElement('pre');
  counts.textContent = stats;
  about.append(heading, counts);
  resize();
  frame(group);
  draw();
  section.dataset.drawn = name;  // for the browser test: the view is up to date
}
