// view.js: the viewer's page. The picture comes from /stream (multipart
// JPEG) read with fetch, so that every frame is counted, timed and drawn on
// a canvas; the figures and the histogram from /api/stats; the controls are
// built from /api/params and send their changes to /api/set.
'use strict';

const token = new URLSearchParams(location.search).get('token');
const view = window.orloView = {
  framesDrawn: 0, fps: 0, latencyMs: null, frameNumber: 0, frameWidth: 0, frameHeight: 0,
  full: false, paused: false, region: null, camera: null, params: [], lastError: null,
  state: 'live', connected: true, version: null,
};
const $ = (id) => document.getElementById(id);

function withToken(path) {
  if (!token) return path;
  return path + (path.includes('?') ? '&' : '?') + 'token=' + encodeURIComponent(token);
}

async function api(path, body) {
  const init = body === undefined ? {} : { method: 'POST', body: JSON.stringify(body), headers: { 'Content-Type': 'application/json' } };
  const res = await fetch(withToken(path), init);
  const type = res.headers.get('Content-Type') || '';
  const data = type.startsWith('application/json') ? await res.json() : await res.blob();
  if (!res.ok) throw new Error((data && data.error) || ('HTTP ' + res.status));
  return data;
}

function say(text, bad) {
  const m = $('message');
  m.textContent = text;
  m.className = bad ? 'bad' : '';
  if (bad) view.lastError = text;
}

// ---- the picture ----------------------------------------------------------

const picture = $('picture');
const context = picture.getContext('2d');
let newest = null;      // the newest JPEG not yet drawn
let drawing = false;
const drawnAt = [];

// The page's own rate over the last two seconds; no frames drawn, no rate.
function drawnRate() {
  const now = performance.now();
  while (drawnAt.length && now - drawnAt[0] > 2000) drawnAt.shift();
  return drawnAt.length > 1 ? (drawnAt.length - 1) * 1000 / (drawnAt[drawnAt.length - 1] - drawnAt[0]) : 0;
}

function countFrame() {
  const now = performance.now();
  drawnAt.push(now);
  while (drawnAt.length && now - drawnAt[0] > 2000) drawnAt.shift();
  view.framesDrawn++;
  view.fps = drawnAt.length > 1 ? (drawnAt.length - 1) * 1000 / (drawnAt[drawnAt.length - 1] - drawnAt[0]) : 0;
}

// Decodes and draws the newest frame; frames that came meanwhile are skipped.
async function drawNewest() {
  if (drawing) return;
  drawing = true;
  while (newest) {
    const frame = newest;
    newest = null;
    try {
      const bitmap = await createImageBitmap(new Blob([frame.jpeg], { type: 'image/jpeg' }));
      if (picture.width !== bitmap.width || picture.height !== bitmap.height) {
        picture.width = bitmap.width;
        picture.height = bitmap.height;
      }
      context.drawImage(bitmap, 0, 0);
      bitmap.close();
      view.frameNumber = frame.number;
      view.frameWidth = picture.width;
      view.frameHeight = picture.height;
      view.latencyMs = Date.now() - frame.captured;
      countFrame();
      drawRegion();
    } catch (e) {
      say('a frame could not be decoded: ' + e.message, true);
    }
  }
  drawing = false;
}

// Reads the multipart stream: a header block ending in an empty line, then
// Content-Length bytes of JPEG.
class PartReader {
  constructor() { this.buffer = new Uint8Array(1 << 20); this.length = 0; }
  push(chunk) {
    if (this.length + chunk.length > this.buffer.length) {
      const grown = new Uint8Array(Math.max(this.buffer.length * 2, this.length + chunk.length));
      grown.set(this.buffer.subarray(0, this.length));
      this.buffer = grown;
    }
    this.buffer.set(chunk, this.length);
    this.length += chunk.length;
  }
  headerEnd() {
    const b = this.buffer;
    for (let i = 0; i + 3 < this.length; i++)
      if (b[i] === 13 && b[i + 1] === 10 && b[i + 2] === 13 && b[i + 3] === 10) return i;
    return -1;
  }
  next() {
    const end = this.headerEnd();
    if (end < 0) return null;
    const text = new TextDecoder().decode(this.buffer.subarray(0, end));
    const headers = {};
    for (const line of text.split('\r\n')) {
      const colon = line.indexOf(':');
      if (colon > 0) headers[line.slice(0, colon).trim().toLowerCase()] = line.slice(colon + 1).trim();
    }
    const size = parseInt(headers['content-length'], 10);
    if (!(size >= 0)) throw new Error('a part without Content-Length');
    const start = end + 4;
    if (this.length < start + size + 2) return null;
    const jpeg = this.buffer.slice(start, start + size);
    this.buffer.copyWithin(0, start + size + 2, this.length);
    this.length -= start + size + 2;
    return { jpeg, number: parseInt(headers['x-frame-number'], 10), captured: parseInt(headers['x-frame-captured'], 10) };
  }
}

let streamAbort = null;
async function runStream() {
  for (;;) {
    streamAbort = new AbortController();
    try {
      const res = await fetch(withToken('/stream' + (view.full ? '?full=1' : '')), { signal: streamAbort.signal });
      if (!res.ok) {
        const data = await res.json().catch(() => ({}));
        throw new Error(data.error || ('HTTP ' + res.status));
      }
      const reader = res.body.getReader();
      const parts = new PartReader();
      for (;;) {
        const { value, done } = await reader.read();
        if (done) break;
        parts.push(value);
        for (let part; (part = parts.next());) newest = part;
        if (newest) drawNewest();
      }
    } catch (e) {
      if (e.name !== 'AbortError') say('stream: ' + e.message, true);
    }
    await new Promise((r) => setTimeout(r, streamAbort.signal.aborted ? 0 : 1000));
  }
}

function restartStream() { if (streamAbort) streamAbort.abort(); }

// ---- the region -------------------------------------------------------------

const box = $('picture-box');
const regionBox = $('region-box');
let drag = null;

// Canvas pixels of a pointer event.
function canvasPoint(event) {
  const r = picture.getBoundingClientRect();
  const x = (event.clientX - r.left) * picture.width / r.width;
  const y = (event.clientY - r.top) * picture.height / r.height;
  return { x: Math.max(0, Math.min(picture.width, x)), y: Math.max(0, Math.min(picture.height, y)) };
}

// Sensor pixels per canvas pixel: the preview's reduction times the binning.
function sensorScale() {
  const c = view.camera;
  if (!c || !picture.width) return { x: 1, y: 1 };
  return { x: c.image.width / picture.width * c.binning.x, y: c.image.height / picture.height * c.binning.y };
}

function drawRegion() {
  const region = drag ? drag.rect : view.regionCanvas;
  if (!region) { regionBox.hidden = true; return; }
  const r = picture.getBoundingClientRect(), b = box.getBoundingClientRect();
  const sx = r.width / picture.width, sy = r.height / picture.height;
  regionBox.hidden = false;
  regionBox.style.left = (r.left - b.left + box.scrollLeft + region.x * sx) + 'px';
  regionBox.style.top = (r.top - b.top + box.scrollTop + region.y * sy) + 'px';
  regionBox.style.width = (region.width * sx) + 'px';
  regionBox.style.height = (region.height * sy) + 'px';
}

box.addEventListener('pointerdown', (event) => {
  if (event.button !== 0) return;
  const p = canvasPoint(event);
  drag = { start: p, rect: { x: p.x, y: p.y, width: 0, height: 0 }, clientX: event.clientX, clientY: event.clientY };
  box.setPointerCapture(event.pointerId);
});
box.addEventListener('pointermove', (event) => {
  if (!drag) return;
  const p = canvasPoint(event);
  drag.rect = { x: Math.min(p.x, drag.start.x), y: Math.min(p.y, drag.start.y),
                width: Math.abs(p.x - drag.start.x), height: Math.abs(p.y - drag.start.y) };
  drawRegion();
});
box.addEventListener('pointerup', (event) => {
  if (!drag) return;
  const moved = Math.abs(event.clientX - drag.clientX) + Math.abs(event.clientY - drag.clientY);
  const rect = drag.rect;
  drag = null;
  if (moved < 6) {
    view.full = !view.full;
    box.classList.toggle('full', view.full);
    restartStream();
    return;
  }
  const s = sensorScale();
  view.regionCanvas = rect;
  view.region = { x: Math.round(rect.x * s.x), y: Math.round(rect.y * s.y),
                  width: Math.round(rect.width * s.x), height: Math.round(rect.height * s.y) };
  showRegion();
  drawRegion();
});
window.addEventListener('resize', drawRegion);

function showRegion() {
  const r = view.region;
  $('region-line').firstChild.textContent = r ? `Region: ${r.x}, ${r.y}, ${r.width} x ${r.height} sensor px ` : 'Region: whole picture ';
  $('clear-region').hidden = !r;
}
$('clear-region').addEventListener('click', () => { view.region = null; view.regionCanvas = null; showRegion(); drawRegion(); });

// ---- buttons ----------------------------------------------------------------

async function assist(path, what) {
  say(what + ' …');
  try {
    await api(path, view.region ? { region: view.region } : {});
    say(what + ' done' + (view.region ? ' over the region' : ''));
    await loadParams();
  } catch (e) { say(what + ': ' + e.message, true); }
}
$('autoexpose').addEventListener('click', () => assist('/api/autoexpose', 'Auto-exposure'));
$('whitebalance').addEventListener('click', () => assist('/api/whitebalance', 'White balance'));
$('trigger').addEventListener('click', async () => {
  try { await api('/api/trigger', {}); say('triggered'); } catch (e) { say('trigger: ' + e.message, true); }
});
$('pause').addEventListener('click', async () => {
  try {
    const r = await api('/api/pause', { paused: !view.paused });
    view.paused = r.paused;
    $('pause').textContent = view.paused ? 'Resume' : 'Pause';
    $('pause').classList.toggle('on', view.paused);
  } catch (e) { say('pause: ' + e.message, true); }
});
$('snapshot').addEventListener('click', async () => {
  try {
    const res = await fetch(withToken('/api/snapshot'), { method: 'POST', body: '{}', headers: { 'Content-Type': 'application/json' } });
    if (!res.ok) throw new Error((await res.json()).error);
    const name = (/filename="([^"]+)"/.exec(res.headers.get('Content-Disposition') || '') || [])[1] || 'snapshot.png';
    const link = document.createElement('a');
    link.href = URL.createObjectURL(await res.blob());
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    say('saved ' + name);
  } catch (e) { say('snapshot: ' + e.message, true); }
});

// ---- controls ---------------------------------------------------------------

// Exposure-like ranges span several decades: their slider moves on a log scale.
function logScale(p) { return p.min > 0 && p.max / p.min >= 100; }
function shownNumber(p, raw) { return p.scale === 1 ? raw : (raw / p.scale).toFixed(3); }

// A refused value goes back to the camera's value at once, with the reason
// beside its control; a taken one clears it.
async function send(name, value) {
  const row = rows[name];
  try {
    const r = await api('/api/set', { [name]: value });
    if (row) row.message.textContent = '';
    say(Object.entries(r.applied).map(([k, v]) => `${k} = ${v}`).join(', '));
  } catch (e) {
    view.lastError = e.message;
    if (row) {
      row.message.textContent = e.message;
      const p = view.params.find((q) => q.name === name);
      if (p) row.update(p, true);
    } else {
      say(e.message, true);
    }
  }
  setTimeout(() => { loadParams(); loadCamera(); }, 250);
}

function rangeControl(p, row) {
  const slider = document.createElement('input');
  slider.type = 'range';
  slider.id = 'control-' + p.name;
  const number = document.createElement('input');
  number.type = 'number';
  number.id = 'number-' + p.name;
  number.step = p.scale === 1 ? 1 : 0.001;
  number.min = shownNumber(p, p.min);
  number.max = shownNumber(p, p.max);
  const log = logScale(p);
  if (log) { slider.min = 0; slider.max = 1000; slider.step = 1; } else { slider.min = p.min; slider.max = p.max; slider.step = 1; }
  const toSlider = (raw) => log ? Math.round(1000 * Math.log(raw / p.min) / Math.log(p.max / p.min)) : raw;
  const fromSlider = (s) => log ? Math.round(p.min * Math.pow(p.max / p.min, s / 1000)) : Number(s);
  slider.value = toSlider(p.value);
  number.value = shownNumber(p, p.value);
  slider.addEventListener('input', () => { number.value = shownNumber(p, fromSlider(slider.value)); });
  slider.addEventListener('change', () => send(p.name, Number(shownNumber(p, fromSlider(slider.value)))));
  number.addEventListener('change', () => send(p.name, Number(number.value)));
  row.append(slider, number);
  row.update = (q, force) => {
    if (force || document.activeElement !== slider) slider.value = toSlider(q.value);
    if (force || document.activeElement !== number) number.value = shownNumber(q, q.value);
  };
}

function listControl(p, row) {
  const select = document.createElement('select');
  select.id = 'control-' + p.name;
  for (const v of p.values) select.add(new Option(v.shown, v.shown));
  select.value = p.shown;
  select.addEventListener('change', () => send(p.name, select.value));
  row.append(select);
  row.update = (q, force) => { if (force || document.activeElement !== select) select.value = q.shown; };
}

function flagControl(p, row) {
  const box = document.createElement('input');
  box.type = 'checkbox';
  box.id = 'control-' + p.name;
  box.checked = p.value !== 0;
  box.addEventListener('change', () => send(p.name, box.checked));
  row.append(box);
  row.update = (q) => { box.checked = q.value !== 0; };
}

const rows = {};
function buildControl(p) {
  const row = document.createElement('div');
  row.className = 'control';
  const label = document.createElement('label');
  label.textContent = p.name + (p.unit ? ` (${p.unit})` : '');
  label.htmlFor = 'control-' + p.name;
  const limits = document.createElement('div');
  limits.className = 'limits';
  row.append(label);
  if (p.kind === 'list') {
    row.append(document.createElement('span'));
    listControl(p, row);
    limits.textContent = 'one of ' + p.values.map((v) => v.shown).join(', ');
  } else if (p.kind === 'flag') {
    flagControl(p, row);
    limits.textContent = 'off or on';
  } else {
    row.append(document.createElement('span'));
    rangeControl(p, row);
    limits.textContent = `${shownNumber(p, p.min)} .. ${shownNumber(p, p.max)} ${p.unit}`;
  }
  row.append(limits);
  row.limits = limits;
  row.message = document.createElement('div');
  row.message.className = 'control-message';
  row.message.id = 'message-' + p.name;
  row.message.setAttribute('role', 'alert');
  row.append(row.message);
  return row;
}

async function loadParams() {
  try {
    const data = await api('/api/params');
    view.params = data.parameters;
    const form = $('control-set');
    for (const p of data.parameters) {
      if (!p.writable || p.kind === 'fixed') continue;
      const key = p.name + ':' + p.kind + ':' + p.min + ':' + p.max + ':' + (p.values || []).length;
      if (!rows[p.name] || rows[p.name].key !== key) {
        const row = buildControl(p);
        row.key = key;
        if (rows[p.name]) rows[p.name].replaceWith(row); else form.append(row);
        rows[p.name] = row;
      }
      rows[p.name].update(p);
    }
  } catch (e) { say('parameters: ' + e.message, true); }
}

async function loadCamera() {
  try {
    const c = view.camera = await api('/api/camera');
    $('camera-name').textContent = c.name;
    $('camera-format').textContent = `${c.image.width}x${c.image.height} ${c.image.format}, ${c.image.bits} bits, ` +
      `Bayer ${c.image.bayer}, binning ${c.binning.x}x${c.binning.y}, sensor ${c.sensor.width}x${c.sensor.height}, ${c.trigger}`;
    $('trigger').hidden = c.trigger !== 'software';
    $('whitebalance').hidden = !c.colour;
    view.paused = c.paused;
    $('pause').textContent = view.paused ? 'Resume' : 'Pause';
    $('pause').classList.toggle('on', view.paused);
  } catch (e) { say('camera: ' + e.message, true); }
}

// ---- figures and histogram ---------------------------------------------------

const colours = { red: '#ff5a4e', green: '#4ed26a', blue: '#4e8dff', grey: '#d8dde3' };
function drawHistogram(channels) {
  const canvas = $('histogram'), g = canvas.getContext('2d');
  g.clearRect(0, 0, canvas.width, canvas.height);
  g.globalCompositeOperation = 'lighter';
  for (const ch of channels) {
    const peak = Math.max(1, ...ch.histogram.slice(1, 255));
    g.strokeStyle = colours[ch.name] || '#ccc';
    g.fillStyle = (colours[ch.name] || '#ccc') + '55';
    g.beginPath();
    g.moveTo(0, canvas.height);
    ch.histogram.forEach((n, i) => g.lineTo(i, canvas.height - Math.min(1, n / peak) * (canvas.height - 4)));
    g.lineTo(255, canvas.height);
    g.fill();
    g.stroke();
  }
  g.globalCompositeOperation = 'source-over';
  $('clipped').textContent = 'clipped: ' + channels.map((ch) => `${ch.name} ${(ch.clipped * 100).toFixed(2)} %`).join(', ') +
    ' · mean: ' + channels.map((ch) => ch.mean.toFixed(1)).join(' / ');
}

function showState(state) {
  view.state = state;
  const el = $('state');
  el.textContent = state;
  el.className = 'state ' + state;
  document.body.classList.toggle('disconnected', state === 'disconnected');
  $('control-set').disabled = state === 'disconnected';
  for (const b of document.querySelectorAll('.buttons button')) b.disabled = state === 'disconnected';
}

// The figures twice a second. A failed poll means the viewer is gone: the page
// says so, greys its controls and keeps asking; when it answers again the
// page reloads what it shows. A new version means another tab (or a script)
// changed the settings or the pause: the controls are read again.
async function loadStats() {
  let s = null;
  try {
    s = view.stats = await api('/api/stats');
  } catch (e) { s = null; }
  if (!s) {
    if (view.connected) { view.connected = false; view.fps = 0; }
    showState('disconnected');
    $('camera-fps').textContent = '–';
    $('fps').textContent = '–';
    return;
  }
  const back = !view.connected;
  view.connected = true;
  showState(s.state === 'paused' ? 'paused' : 'live');
  if (back || s.version !== view.version) {
    view.version = s.version;
    loadCamera().then(loadParams);
    if (back) restartStream();
  }
  $('camera-fps').textContent = s.frames_per_second.toFixed(1);
  if (s.channels.length) drawHistogram(s.channels);
  view.fps = drawnRate();
  $('fps').textContent = view.fps.toFixed(1);
  $('latency').textContent = view.latencyMs === null ? '–' : String(Math.round(view.latencyMs));
}

$('save-settings').href = withToken('/api/settings');
loadCamera().then(loadParams);
runStream();
setInterval(loadStats, 500);
