// view_test.mjs: orlocam view driven in headless Chromium on the default
// simulated cameras: the page loads and its picture updates; the exposure
// control changes the camera's exposure and the picture's level; a dragged
// region reaches the vendor library's auto-exposure (the simulator's call
// log, printed by --trace when the viewer stops); a snapshot downloads a
// full-resolution PNG; bad API requests get their JSON errors; beyond
// loopback a request without the token is refused. Writes a screenshot.
//   node view_test.mjs ORLOCAM WORK_DIR SCREENSHOT
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, rmSync } from 'node:fs';
import path from 'node:path';
import { launchBrowser, startViewer, waitFor } from './viewer.mjs';

const [orlocam, work, screenshot] = process.argv.slice(2).map((a) => path.resolve(a));
if (!orlocam || !work || !screenshot) {
  console.error('usage: node view_test.mjs ORLOCAM WORK_DIR SCREENSHOT');
  process.exit(2);
}
rmSync(work, { recursive: true, force: true });
mkdirSync(work, { recursive: true });
// The default cameras (no VENDORCAM_SIM): camera 1 the colour model 485.
const env = {};
delete process.env.VENDORCAM_SIM;

const results = [];
async function check(name, fn) {
  const started = Date.now();
  try {
    await fn();
    results.push([name, 'ok']);
    console.log(`ok   ${name} (${Date.now() - started} ms)`);
  } catch (e) {
    results.push([name, 'FAILED']);
    console.log(`FAIL ${name}: ${e.stack || e}`);
  }
}

// The picture's mean level and a fingerprint of its pixels, read from the canvas.
async function picture(page) {
  return page.evaluate(() => {
    const c = document.getElementById('picture');
    const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let sum = 0, hash = 0, n = 0;
    for (let i = 0; i < data.length; i += 4 * 7) {
      sum += data[i] + data[i + 1] + data[i + 2];
      hash = (hash * 31 + data[i] + 3 * data[i + 1]) >>> 0;
      n += 3;
    }
    return { mean: sum / n, hash, frame: window.orloView.frameNumber, width: c.width, height: c.height };
  });
}

async function param(page, name) {
  const params = await page.evaluate(async () => (await (await fetch('/api/params')).json()).parameters);
  return params.find((p) => p.name === name);
}

// Waits until the canvas shows a frame numbered above `after`.
async function nextFrame(page, after) {
  await waitFor(`a frame after ${after}`, async () => (await page.evaluate(() => window.orloView.frameNumber)) > after);
  return picture(page);
}

async function main() {
  const viewer = startViewer(orlocam, ['1', '--trace'], { cwd: work, env });
  const url = await viewer.ready;
  const browser = await launchBrowser();
  const page = await browser.context.newPage();
  page.setDefaultTimeout(20000);
  let askedRegion = null;
  try {
    await check('the page loads with the camera and its controls', async () => {
      await page.goto(url);
      await waitFor('the camera name', async () => (await page.textContent('#camera-name')).includes('485'));
      await page.waitForSelector('#control-exposure');
      assert.match(await page.textContent('#camera-format'), /2592x1944 rgb24/);
    });

    await check('the picture updates: two frames differ', async () => {
      const first = await nextFrame(page, 0);
      const later = await nextFrame(page, first.frame + 2);
      assert.ok(later.frame > first.frame);
      assert.notEqual(later.hash, first.hash, 'two frames drew the same pixels');
      assert.equal(first.width, 1296, 'the preview is the frame reduced by 2');
    });

    await check('the exposure control changes the exposure and the picture\'s level', async () => {
      const before = await param(page, 'exposure');
      const bright = await nextFrame(page, (await picture(page)).frame);
      // The control shows milliseconds; the API's value counts microseconds.
      const target = Math.round(before.value / 4);
      await page.fill('#number-exposure', String(target / 1000));
      await page.dispatchEvent('#number-exposure', 'change');
      await waitFor('the camera\'s exposure', async () => (await param(page, 'exposure')).value === target);
      const camera = await page.evaluate(async () => (await (await fetch('/api/stats')).json()).frames_delivered);
      assert.ok(camera > 0);
      let dark = await nextFrame(page, bright.frame + 3);
      dark = await nextFrame(page, dark.frame + 3);
      assert.ok(dark.mean < bright.mean * 0.6, `mean level ${bright.mean.toFixed(1)} -> ${dark.mean.toFixed(1)}`);
      // The slider moves it back: the picture brightens again.
      const slider = await page.$('#control-exposure');
      const box = await slider.boundingBox();
      // Its scale is logarithmic (50 µs .. 7 s): a little past the middle is about 30 ms.
      await page.mouse.click(box.x + box.width * 0.55, box.y + box.height / 2);
      await waitFor('a longer exposure', async () => (await param(page, 'exposure')).value > target * 2);
    });

    await check('a dragged region goes to the auto-exposure', async () => {
      const canvas = await page.$('#picture');
      const b = await canvas.boundingBox();
      await page.mouse.move(b.x + b.width * 0.25, b.y + b.height * 0.3);
      await page.mouse.down();
      await page.mouse.move(b.x + b.width * 0.4, b.y + b.height * 0.45, { steps: 5 });
      await page.mouse.move(b.x + b.width * 0.6, b.y + b.height * 0.7, { steps: 5 });
      await page.mouse.up();
      const asked = page.waitForRequest((r) => r.url().includes('/api/autoexpose'));
      const answered = page.waitForResponse((r) => r.url().includes('/api/autoexpose'));
      await page.click('#autoexpose');
      askedRegion = (await asked).postDataJSON().region;
      assert.equal((await answered).status(), 200);
      // Sensor pixels: about a quarter across, a third down.
      assert.ok(Math.abs(askedRegion.x - 2592 * 0.25) < 40 && Math.abs(askedRegion.y - 1944 * 0.3) < 40,
                JSON.stringify(askedRegion));
      assert.ok(Math.abs(askedRegion.width - 2592 * 0.35) < 40, JSON.stringify(askedRegion));
      await waitFor('the message', async () => (await page.textContent('#message')).includes('over the region'));
      // The stream goes on after the measurement.
      await nextFrame(page, (await picture(page)).frame);
    });

    await check('paused shows paused and no rate; resumed shows live', async () => {
      await page.click('#pause');
      await waitFor('the paused state', async () => (await page.textContent('#state')) === 'paused');
      await waitFor('no camera rate', async () => (await page.textContent('#camera-fps')) === '0.0');
      await waitFor('no drawn rate', async () => (await page.textContent('#fps')) === '0.0');
      const stats = await page.evaluate(async () => (await (await fetch('/api/stats')).json()));
      assert.equal(stats.frames_per_second, 0);
      assert.equal(stats.state, 'paused');
      await page.click('#pause');
      await waitFor('the live state', async () => (await page.textContent('#state')) === 'live');
      await nextFrame(page, (await picture(page)).frame);
    });

    await check('a change in one tab shows in another', async () => {
      const other = await browser.context.newPage();
      try {
        await other.goto(url);
        await other.waitForSelector('#control-exposure');
        const before = await param(page, 'exposure');
        const target = before.value === 12000 ? 13000 : 12000;
        await page.fill('#number-exposure', String(target / 1000));
        await page.dispatchEvent('#number-exposure', 'change');
        await waitFor('the other tab\'s exposure',
                      async () => (await other.inputValue('#number-exposure')) === (target / 1000).toFixed(3), 10000);
        // A list control too: the binning chosen here is the binning there.
        await page.selectOption('#control-binning', '2');
        await waitFor('the other tab\'s binning', async () => (await other.inputValue('#control-binning')) === '2', 10000);
        await page.selectOption('#control-binning', '1');
        await waitFor('binning 1 again', async () => (await other.inputValue('#control-binning')) === '1', 10000);
      } finally {
        await other.close();
      }
    });

    await check('a refused value goes back to the camera\'s, with the reason beside it', async () => {
      const before = await param(page, 'exposure');
      await page.fill('#number-exposure', '0.01');
      await page.dispatchEvent('#number-exposure', 'change');
      await waitFor('the reason beside the control', async () => (await page.textContent('#message-exposure')).length > 0);
      assert.match(await page.textContent('#message-exposure'), /exposure: .*outside the camera's limits/);
      await waitFor('the camera\'s value in the box', async () =>
        (await page.inputValue('#number-exposure')) === (before.value / 1000).toFixed(3));
      assert.doesNotMatch(await page.textContent('#message'), /outside the camera's limits/);
      assert.equal((await param(page, 'exposure')).value, before.value);
      // A good value clears the reason.
      await page.fill('#number-exposure', (before.value / 1000).toFixed(3));
      await page.dispatchEvent('#number-exposure', 'change');
      await waitFor('the reason cleared', async () => (await page.textContent('#message-exposure')) === '');
    });

    await check('a snapshot downloads a PNG of the full frame', async () => {
      const download = page.waitForEvent('download');
      await page.click('#snapshot');
      const file = await (await download).path();
      const png = readFileSync(file);
      assert.equal(png.subarray(1, 4).toString(), 'PNG');
      assert.equal(png.readUInt32BE(16), 2592);
      assert.equal(png.readUInt32BE(20), 1944);
      assert.equal(png[25], 2, 'RGB');
      assert.match((await download).suggestedFilename(), /^snapshot-0001\.png$/);
      readFileSync(path.join(work, 'snapshot-0001.png'));
    });

    await check('save settings downloads the settings file', async () => {
      const download = page.waitForEvent('download');
      await page.click('#save-settings');
      const text = readFileSync(await (await download).path(), 'utf8');
      assert.match(text, /^exposure = [0-9]+\.[0-9]{3}  # ms/m);
      assert.match(text, /^output-format = rgb24 /m);
      assert.match((await download).suggestedFilename(), /^orlocam-settings-48501\.txt$/);
    });

    await check('bad API requests get their JSON errors', async () => {
      const answers = await page.evaluate(async () => {
        const cases = [['{"exposure": ', 400], ['{"exposre": 1000}', 404], ['{"exposure": 0.01}', 422],
                       ['{"exposure": "bright"}', 400], ['[1, 2]', 400], ['{"model-class": 3}', 403],
                       ['{"exposure": 20, "trigger-mode": "sometimes"}', 400]];
        const out = [];
        for (const [body, status] of cases) {
          const r = await fetch('/api/set', { method: 'POST', body, headers: { 'Content-Type': 'application/json' } });
          out.push({ body, status, got: r.status, json: await r.json() });
        }
        const region = await fetch('/api/autoexpose', { method: 'POST', body: '{"region": {"x": 2500, "y": 0, "width": 400, "height": 8}}', headers: { 'Content-Type': 'application/json' } });
        out.push({ body: 'region outside', status: 422, got: region.status, json: await region.json() });
        return out;
      });
      for (const a of answers) {
        assert.equal(a.got, a.status, `${a.body}: ${JSON.stringify(a.json)}`);
        assert.equal(typeof a.json.error, 'string', a.body);
      }
      // Nothing of the refused requests reached the camera.
      assert.notEqual((await param(page, 'exposure')).value, 20000);
    });

    await check('the screenshot is written', async () => {
      await nextFrame(page, (await picture(page)).frame);
      mkdirSync(path.dirname(screenshot), { recursive: true });
      await page.screenshot({ path: screenshot });
    });
  } finally {
    await browser.close();
    const stopped = await viewer.stop();
    await check('Ctrl-C stops the viewer cleanly', async () => {
      assert.equal(stopped.code, 130, stopped.stderr);
      assert.match(stopped.stdout, /[1-9][0-9]* frames delivered, 0 failed; stopped by SIGINT/);
    });
    await check('the vendor library measured over the dragged region', async () => {
      assert.ok(askedRegion, 'no region was asked');
      const calls = [...stopped.stdout.matchAll(/^\s*207 \w+\(([^)]*)\)/gm)].map((m) => m[1].split(', ').map(Number));
      assert.ok(calls.length >= 1, 'no one-shot exposure (ordinal 207) in the trace');
      const [, , x, y, w, h] = calls[calls.length - 1];
      const down8 = (v) => Math.floor(v / 8) * 8;
      assert.deepEqual([x, y, w, h], [down8(askedRegion.x), down8(askedRegion.y), down8(askedRegion.width),
                                      down8(askedRegion.height)]);
    });
  }

  const guarded = startViewer(orlocam, ['1', '--listen', '0.0.0.0'], { cwd: work, env });
  try {
    const withToken = await guarded.ready;
    const port = new URL(withToken).port;
    const token = new URL(withToken).searchParams.get('token');
    await check('beyond loopback a request without the token is refused', async () => {
      assert.match(token, /^[0-9a-f]{32}$/);
      for (const bare of [`http://127.0.0.1:${port}/api/camera`, `http://127.0.0.1:${port}/`,
                          `http://127.0.0.1:${port}/stream`, `http://127.0.0.1:${port}/api/camera?token=${'0'.repeat(32)}`]) {
        const r = await fetch(bare);
        assert.equal(r.status, 401, bare);
        assert.equal(typeof (await r.json()).error, 'string');
      }
      const ok = await fetch(`http://127.0.0.1:${port}/api/camera`, { headers: { 'X-Orlo-Token': token } });
      assert.equal(ok.status, 200);
      const browser2 = await launchBrowser();
      try {
        const p = await browser2.context.newPage();
        // Without the token a browser gets a page that says how to open the viewer.
        const refused = await p.goto(`http://127.0.0.1:${port}/`);
        assert.equal(refused.status(), 401);
        assert.match(await p.textContent('h1'), /This viewer needs its token/);
        assert.doesNotMatch(await p.content(), new RegExp(token));
        await p.goto(withToken);
        await waitFor('a frame with the token', async () => (await p.evaluate(() => window.orloView.frameNumber)) > 0);
      } finally {
        await browser2.close();
      }
    });
  } finally {
    await guarded.stop();
  }

  // A viewer that stops leaves a page that says so and comes back by itself
  // when a viewer serves the same address again.
  const first = startViewer(orlocam, ['1'], { cwd: work, env });
  const firstUrl = await first.ready;
  const browser3 = await launchBrowser();
  let second = null;
  try {
    const p = await browser3.context.newPage();
    p.setDefaultTimeout(20000);
    await check('a stopped viewer leaves a page that says disconnected and greys its controls', async () => {
      await p.goto(firstUrl);
      await p.waitForSelector('#control-exposure');
      await waitFor('a frame', async () => (await p.evaluate(() => window.orloView.frameNumber)) > 0);
      await first.stop();
      await waitFor('the disconnected state', async () => (await p.textContent('#state')) === 'disconnected');
      assert.equal(await p.evaluate(() => document.body.classList.contains('disconnected')), true);
      assert.equal(await p.evaluate(() => document.getElementById('control-set').disabled), true);
      assert.equal(await p.isDisabled('#autoexpose'), true);
      assert.equal(await p.textContent('#camera-fps'), '–');
      assert.equal(await p.textContent('#fps'), '–');
    });
    await check('the page reconnects by itself when the viewer is back', async () => {
      second = startViewer(orlocam, ['1', '--port', new URL(firstUrl).port], { cwd: work, env });
      await second.ready;
      const drawn = await p.evaluate(() => window.orloView.framesDrawn);
      await waitFor('the live state', async () => (await p.textContent('#state')) === 'live', 30000);
      await waitFor('new frames', async () => (await p.evaluate(() => window.orloView.framesDrawn)) > drawn + 2, 30000);
      assert.equal(await p.evaluate(() => document.getElementById('control-set').disabled), false);
    });
  } finally {
    await browser3.close();
    if (second) await second.stop();
    else await first.stop().catch(() => {});
  }
}

const watchdog = setTimeout(() => { console.log('FAIL the browser test took longer than 280 s'); process.exit(1); }, 280000);
try {
  await main();
} catch (e) {
  console.log(`FAIL ${e.stack || e}`);
  results.push(['setup', 'FAILED']);
}
clearTimeout(watchdog);
const failed = results.filter(([, r]) => r !== 'ok');
console.log(`${results.length - failed.length} of ${results.length} checks passed`);
process.exit(failed.length || results.length === 0 ? 1 : 0);
