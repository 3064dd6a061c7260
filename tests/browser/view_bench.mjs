// view_bench.mjs: how fast orlocam view's preview reaches a browser. The
// default camera (2592x1944, 30 frames/s in real time) is viewed in headless
// Chromium, once with the reduced preview and once at full resolution; over
// SECONDS each, the frames the page drew per second against the frames the
// camera delivered per second, and orlocam's CPU time (user + system, from
// /proc) per preview frame.
//   node view_bench.mjs ORLOCAM [SECONDS]
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { launchBrowser, startViewer, waitFor } from './viewer.mjs';

const [orlocam, secondsText] = process.argv.slice(2);
const seconds = Number(secondsText || 8);
const goal = 0.9;
const ticks = 100;  // clock ticks per second of /proc/PID/stat (USER_HZ)

function cpuSeconds(pid) {
  const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return (Number(fields[11]) + Number(fields[12])) / ticks;  // utime, stime
}

async function measure(page, pid, full) {
  const sample = async () => {
    const stats = await page.evaluate(async () => (await (await fetch('/api/stats')).json()));
    return { drawn: await page.evaluate(() => window.orloView.framesDrawn), delivered: stats.frames_delivered,
             previews: stats.preview_frames, cpu: cpuSeconds(pid), at: performance.now() };
  };
  if (full) {
    await page.click('#picture-box');  // a click switches to full resolution
    await waitFor('the full-resolution stream', async () => (await page.evaluate(() => window.orloView.frameWidth)) === 2592);
  }
  await new Promise((r) => setTimeout(r, 2000));  // settle
  const a = await sample();
  await new Promise((r) => setTimeout(r, seconds * 1000));
  const b = await sample();
  const elapsed = (b.at - a.at) / 1000;
  return { shown: (b.drawn - a.drawn) / elapsed, camera: (b.delivered - a.delivered) / elapsed,
           cpuMs: (b.cpu - a.cpu) * 1000 / Math.max(1, b.previews - a.previews),
           width: await page.evaluate(() => window.orloView.frameWidth), height: await page.evaluate(() => window.orloView.frameHeight) };
}

function row(measureText, figure, goalText, met) { console.log(`${measureText} | ${figure} | ${goalText} | ${met}`); }

const work = mkdtempSync(path.join(tmpdir(), 'orlo-view-bench-'));
const env = { ...process.env };
delete env.VENDORCAM_SIM;
const viewer = startViewer(orlocam, ['1'], { cwd: work, env });
let status = 0;
try {
  const url = await viewer.ready;
  const browser = await launchBrowser();
  try {
    const page = await browser.context.newPage();
    await page.goto(url);
    await waitFor('the first frame', async () => (await page.evaluate(() => window.orloView.framesDrawn)) > 0);
    for (const full of [false, true]) {
      const r = await measure(page, viewer.child.pid, full);
      const ratio = r.shown / r.camera;
      const what = full ? 'full-resolution' : 'reduced';
      row(`view: ${what} preview (${r.width}x${r.height}) in the browser vs the camera's rate`,
          `${r.shown.toFixed(1)} of ${r.camera.toFixed(1)} frames/s (${ratio.toFixed(2)})`,
          `>= ${goal} of the camera's rate at 30 frames/s`, ratio >= goal && r.camera >= 27 ? 'met' : 'missed');
      row(`view: orlocam CPU time per ${what} preview frame`, `${r.cpuMs.toFixed(1)} ms`, '-', '-');
    }
  } finally {
    await browser.close();
  }
} catch (e) {
  console.error(`bench-view: ${e.stack || e}`);
  status = 1;
} finally {
  await viewer.stop();
  rmSync(work, { recursive: true, force: true });
}
process.exit(status);
