// The site dashboard in a real browser: three readers streaming into one
// broker show as tiles with their stats; a hung reader, a stream that dies
// and a broker that restarts show as they happen; the tag search finds the
// reader and antenna of a read; the page speaks English and Japanese; a
// reader at 1,000 reads/s leaves the page answering with its index in bound;
// and a broker that takes a password has the page ask for it.
// VELTRANE_DASHBOARD_SCREENSHOTS names a folder for the README's screenshots.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { Site, waitFor } from './site_fixture.mjs';

const kReaders = ['dock-1', 'dock-2', 'gate-3'];
// Short, so that a hung reader is noticed soon; the stream counts a reader
// silent for three periods as lost.
const kKeepaliveMs = 2000;
const kLostPeriods = 3;

function tilesOf(page) {
  return page.$$eval('#tiles .tile', (tiles) => tiles.map((tile) => ({
    name: tile.dataset.reader,
    state: tile.dataset.state,
    stateText: tile.querySelector('.state').textContent,
    rate: Number.parseFloat(tile.querySelector('.rate').textContent.replace(/,/g, '')),
  })));
}

async function tileState(page, name) {
  return page.$eval(`#tiles .tile[data-reader="${name}"]`, (tile) => tile.dataset.state).catch(() => null);
}

function bannerOf(page) {
  return page.$eval('#connection', (banner) => ({ state: banner.className, text: banner.textContent }));
}

describe('the site dashboard', () => {
  const site = new Site();
  let seen;
  let browser;
  let page;

  before(async () => {
    await site.start();
    for (const name of kReaders) await site.startReader(name, { keepaliveMs: kKeepaliveMs });
    seen = await site.watch();
    browser = await site.openBrowser();
    page = await site.openPage();
  });

  after(async () => {
    await site.stop();
  });

  test('every reader gets a tile, online, found from the broker alone', async () => {
    const tiles = await waitFor('three tiles online', async () => {
      const now = await tilesOf(page);
      return now.length === kReaders.length && now.every((tile) => tile.state === 'online') && now;
    });
    assert.deepEqual(tiles.map((tile) => tile.name).sort(), [...kReaders].sort());
    assert.deepEqual(await bannerOf(page), { state: 'connected', text: `Broker ${site.webSocketUrl} connected` });
  });

  test('a tag typed into the search shows the reader and antenna that read it', async () => {
    const read = await waitFor('a read of gate-3', () => seen.reads.find((r) => r.reader === 'gate-3'));
    await page.type('#search-epc', read.epc.slice(0, 16).toLowerCase());
    const found = await waitFor('the tag found', async () => {
      const rows = await page.$$eval('#search-results tr', (all) => all.map((row) => ({
        epc: row.querySelector('.epc').textContent,
        reader: row.querySelector('.reader').textContent,
        antenna: Number(row.querySelector('.antenna').textContent),
      })));
      return rows.length > 0 && rows;
    });
    assert.ok(found.every((row) => row.epc.startsWith(read.epc.slice(0, 16))), JSON.stringify(found));
    assert.ok(found.some((row) => row.reader === 'gate-3' && row.antenna === read.antenna), JSON.stringify(found));
  });

  test('each tile shows the reads per second of its stream within 10 %', async () => {
    // The first stats come 10 s after a stream starts.
    await waitFor('every tile with a rate', async () => (await tilesOf(page)).every((tile) => tile.rate > 0));
    for (const tile of await tilesOf(page)) {
      const published = seen.stats.get(tile.name).reads_per_s;
      assert.ok(Math.abs(tile.rate - published) <= 0.1 * published, `${tile.name}: ${tile.rate} shown, ${published} published`);
    }
    const total = await page.$eval('#total-rate', (shown) => Number.parseFloat(shown.textContent.replace(/,/g, '')));
    const published = kReaders.reduce((sum, name) => sum + seen.stats.get(name).reads_per_s, 0);
    assert.ok(Math.abs(total - published) <= 0.1 * published, `site: ${total} shown, ${published} published`);
  });

  test('the page speaks Japanese to a Japanese browser', async () => {
    const japanese = await site.openPage({ language: 'ja-JP' });
    let texts;
    try {
      await waitFor('tiles in Japanese', async () => (await tilesOf(japanese)).some((tile) => tile.state === 'online'));
      texts = await japanese.evaluate(() => ({
        lang: document.documentElement.lang,
        title: document.title,
        search: document.querySelector('#search h2').textContent,
        state: document.querySelector('#tiles .tile[data-state="online"] .state').textContent,
      }));
    } finally {
      await japanese.close();
      await page.bringToFront();
    }
    assert.deepEqual(texts, { lang: 'ja', title: 'Veltrane サイトダッシュボード', search: 'このタグはどこ?', state: '稼働中' });
    const english = await page.evaluate(() => ({
      lang: document.documentElement.lang,
      search: document.querySelector('#search h2').textContent,
      state: document.querySelector('#tiles .tile[data-state="online"] .state').textContent,
    }));
    assert.deepEqual(english, { lang: 'en', search: 'Where is this tag?', state: 'online' });
  });

  test('a hung reader shows as reader-lost within three keepalive periods, first among the tiles', async () => {
    const reader = site.readers.get('dock-2');
    reader.simulator.kill('SIGSTOP');
    const stoppedAt = Date.now();
    await waitFor('dock-2 reader-lost', async () => (await tileState(page, 'dock-2')) === 'reader-lost');
    const elapsed = Date.now() - stoppedAt;
    // One period more for the way through the broker and websockify to the page.
    assert.ok(elapsed <= (kLostPeriods + 1) * kKeepaliveMs, `reader-lost after ${elapsed} ms`);
    assert.equal((await tilesOf(page))[0].name, 'dock-2');
  });

  test('a stream that dies shows as offline (its will)', async () => {
    const reader = site.readers.get('gate-3');
    reader.stream.kill('SIGKILL');
    await waitFor('gate-3 offline', async () => (await tileState(page, 'gate-3')) === 'offline');
    assert.deepEqual((await tilesOf(page)).map((tile) => tile.state), ['reader-lost', 'offline', 'online']);
  });

  test('a broker that restarts is shown at the top, and the same tiles come back', async () => {
    const before = (await tilesOf(page)).map(({ name, state }) => ({ name, state }));
    await site.stopBroker();
    const lost = await waitFor('the page to see the broker gone', async () => {
      const banner = await bannerOf(page);
      return banner.state === 'lost' && banner;
    });
    assert.match(lost.text, /connection is lost/);
    assert.equal(await page.$eval('body', (body) => body.classList.contains('stale')), true);
    await site.startBroker();
    await waitFor('the page to connect again', async () => (await bannerOf(page)).state === 'connected');
    await waitFor('the same tiles', async () => {
      const now = (await tilesOf(page)).map(({ name, state }) => ({ name, state }));
      return JSON.stringify(now) === JSON.stringify(before);
    });
    assert.equal(await page.$eval('body', (body) => body.classList.contains('stale')), false);
  });

  test('a reader at 1,000 reads/s leaves the page answering, its tag index within its bound', async () => {
    const bound = 500;
    await site.startReader('storm', { reportRate: 1000 });
    const shown = await site.openPage({ query: `&reader=storm&index=${bound}` });
    const indexSize = () => shown.$eval('#index-size', (line) => Number.parseInt(line.textContent.match(/\d[\d,]*/)[0].replace(/,/g, ''), 10));
    await waitFor('the index at its bound', async () => (await indexSize()) === bound);
    await waitFor('live reads of the storm', () => shown.$$eval('#live-reads tr', (rows) => rows.length === 50));
    const answer = await shown.evaluate(() => document.querySelector('#live-title').textContent);
    assert.equal(answer, 'Live reads of storm');
    assert.equal(await indexSize(), bound);
    await shown.close();
  });

  // After the cases above, the site shows trouble first and charts with a few points.
  const screenshots = process.env.VELTRANE_DASHBOARD_SCREENSHOTS;
  test('the README\'s screenshots, on a laptop and on a phone', { skip: !screenshots }, async () => {
    await page.bringToFront();
    await page.click('#tiles .tile[data-reader="dock-1"]');
    await page.click('#search-epc', { clickCount: 3 });
    await page.type('#search-epc', seen.reads.find((r) => r.reader === 'dock-1').epc.slice(0, 6));
    await waitFor('live reads of dock-1', () => page.$$eval('#live-reads tr', (rows) => rows.length > 20));
    await page.screenshot({ path: path.join(screenshots, 'dashboard.png') });
    const phone = await site.openPage({ width: 390, height: 844 });
    await waitFor('tiles on the phone', async () => (await tilesOf(phone)).length === kReaders.length + 1);
    await phone.screenshot({ path: path.join(screenshots, 'dashboard-phone.png') });
    await phone.close();
  });

  test('the page raised no error', () => {
    assert.deepEqual(site.pageErrors, []);
  });
});

describe('the site dashboard at a broker that takes a password', () => {
  const login = { user: 'dashboard', password: 'tag-reads-7' };
  const site = new Site('site-secured', login);
  let page;

  before(async () => {
    await site.start();
    await site.startReader('dock-1');
    await site.openBrowser();
    page = await site.openPage();
  });

  after(async () => {
    await site.stop();
  });

  test('the page asks for the login the broker refused, and keeps it only in memory', async () => {
    await waitFor('the refusal shown', async () => (await bannerOf(page)).state === 'refused');
    assert.equal(await page.$eval('#settings', (form) => form.hidden), false);
    await page.type('#user', login.user);
    await page.type('#password', login.password);
    await page.click('#connect');
    await waitFor('the page connected', async () => (await bannerOf(page)).state === 'connected');
    await waitFor('the reader online', async () => (await tileState(page, 'dock-1')) === 'online');
    const kept = await page.evaluate(() => JSON.stringify({ local: { ...localStorage }, session: { ...sessionStorage }, cookies: document.cookie }));
    assert.ok(!kept.includes(login.password), kept);
    await page.reload();
    await waitFor('the refusal shown again', async () => (await bannerOf(page)).state === 'refused');
  });
});
