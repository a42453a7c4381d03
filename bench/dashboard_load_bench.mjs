// The site dashboard under load: one reader at about 1,000 reads/s (the
// simulator's report storm), its live reads shown for 20 s in headless
// Chromium, in the browser tests' site (tests/web). Reports the reads the
// broker delivered, the longest gap between the page's animation frames, the
// longest of Chromium's long animation frames, the main thread's busy time,
// and the page's JavaScript heap growth (Chromium's performance metrics,
// each after a garbage collection). Run through its CMake target:
//   cmake --build build --target dashboard_load_bench
import { Site, waitFor } from '../tests/web/site_fixture.mjs';

const kShownMs = 20000;
const kWarmUpMs = 3000;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const site = new Site('bench');
try {
  await site.start();
  await site.startReader('storm', { reportRate: 1000 });
  const seen = await site.watch();
  await site.openBrowser();
  const page = await site.openPage({ query: '&reader=storm' });
  await waitFor('live reads', () => page.$$eval('#live-reads tr', (rows) => rows.length > 0));
  await sleep(kWarmUpMs);

  const session = await page.createCDPSession();
  await session.send('Performance.enable');
  const metrics = async () => {
    await session.send('HeapProfiler.collectGarbage');
    const { metrics: list } = await session.send('Performance.getMetrics');
    return Object.fromEntries(list.map(({ name, value }) => [name, value]));
  };
  const before = await metrics();
  await page.evaluate(() => {
    const watch = { frames: 0, longestGap: 0, longestAnimationFrame: 0 };
    window.frameWatch = watch;
    let last = performance.now();
    const tick = (now) => {
      watch.frames += 1;
      watch.longestGap = Math.max(watch.longestGap, now - last);
      last = now;
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) watch.longestAnimationFrame = Math.max(watch.longestAnimationFrame, entry.duration);
    }).observe({ type: 'long-animation-frame' });
  });
  const readsBefore = seen.readCount;
  await sleep(kShownMs);
  const readsAfter = seen.readCount;
  const frames = await page.evaluate(() => window.frameWatch);
  const after = await metrics();
  const indexLine = await page.$eval('#index-size', (line) => line.textContent);

  const mb = (bytes) => (bytes / 1048576).toFixed(1);
  console.log(`reads delivered to a subscriber: ${((readsAfter - readsBefore) / (kShownMs / 1000)).toFixed(0)}/s for ${kShownMs / 1000} s`);
  console.log(`frames: ${frames.frames}, longest gap between frames: ${frames.longestGap.toFixed(1)} ms, ` +
              `longest long animation frame: ${frames.longestAnimationFrame.toFixed(1)} ms`);
  console.log(`main thread busy: ${(100 * (after.TaskDuration - before.TaskDuration) / (kShownMs / 1000)).toFixed(0)} %`);
  console.log(`JS heap used: ${mb(before.JSHeapUsedSize)} MB -> ${mb(after.JSHeapUsedSize)} MB ` +
              `(growth ${mb(after.JSHeapUsedSize - before.JSHeapUsedSize)} MB); DOM nodes ${before.Nodes} -> ${after.Nodes}`);
  console.log(indexLine);
} finally {
  await site.stop();
}
