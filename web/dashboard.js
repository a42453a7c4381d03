// The dashboard page: connects to the site's broker with mqtt.js, keeps a
// tile per reader from PREFIX/+/status and PREFIX/+/stats, the shown
// reader's live reads and the tag index, and draws at most a few times a
// second however fast reads come.
import { pickLanguage, textsFor, fill } from './texts.js';
import { ReaderRecord, tileOrder, parseTopic, readsOf, kHistoryMs } from './reader_board.js';
import { TagIndex, indexBoundFrom } from './tag_index.js';

const kDrawEveryMs = 250;
const kAgesEveryMs = 1000;
const kLiveRows = 50;
const kDistinctWindowMs = 60000;
const kDistinctBound = 200000;
const kReconnectMs = 2000;
const kBrokerUrlKey = 'veltrane-dashboard-broker-url';

const params = new URLSearchParams(location.search);
const prefix = (params.get('prefix') || 'veltrane').replace(/\/+$/, '');
const language = pickLanguage(navigator.languages?.length ? navigator.languages : [navigator.language]);
const t = textsFor(language);
const index = new TagIndex(indexBoundFrom(params.get('index')));
const numbers = new Intl.NumberFormat(language, { maximumFractionDigits: 1 });

const readers = new Map();   // name -> ReaderRecord
const tiles = new Map();     // name -> { element, parts, chart, chartPoints }
let selected = params.get('reader') || null;
let live = [];               // the shown reader's newest reads, newest last
let liveDistinct = new Map(); // EPC -> when last read (ms), oldest first
let liveChanged = false;
let connection = 'connecting';
let connectionDetail = '';
let client = null;
let readsTopic = null;
let credentials = { user: '', password: '' };
let brokerUrl = params.get('broker') || localStorage.getItem(kBrokerUrlKey) ||
  `${location.protocol === 'https:' ? 'wss' : 'ws'}://${location.host}/`;

const $ = (id) => document.getElementById(id);

function element(tag, className, text) {
  const made = document.createElement(tag);
  if (className) made.className = className;
  if (text !== undefined) made.textContent = text;
  return made;
}

function setText(target, text) {
  if (target.textContent !== text) target.textContent = text;
}

function duration(ms) {
  const seconds = Math.max(0, Math.floor(ms / 1000));
  if (seconds < 60) return fill(t.seconds, { n: seconds });
  const minutes = Math.floor(seconds / 60);
  if (minutes < 60) return fill(t.minutes, { n: minutes });
  return fill(t.hours, { h: Math.floor(minutes / 60), m: minutes % 60 });
}

function readTime(iso) {
  const at = new Date(iso);
  if (Number.isNaN(at.getTime())) return String(iso ?? '');
  const clock = at.toLocaleTimeString(language, { hour12: false });
  return `${clock}.${String(at.getMilliseconds()).padStart(3, '0')}`;
}

// The broker link ------------------------------------------------------------

function connect() {
  if (client) client.end(true);
  readsTopic = null;
  setConnection('connecting');
  client = mqtt.connect(brokerUrl, {
    protocolVersion: 4,
    clean: true,
    resubscribe: false,
    reconnectPeriod: kReconnectMs,
    connectTimeout: 10000,
    keepalive: 20,
    clientId: `veltrane-dashboard-${Math.random().toString(16).slice(2, 10)}`,
    username: credentials.user || undefined,
    password: credentials.password || undefined,
    // websockify speaks the "binary" subprotocol; a broker's own WebSocket
    // listener picks "mqtt".
    createWebsocket: (url) => new WebSocket(url, ['binary', 'mqtt']),
  });
  const current = client;
  current.on('connect', () => {
    if (current !== client) return;
    setConnection('connected');
    current.subscribe([`${prefix}/+/status`, `${prefix}/+/stats`], { qos: 0 });
    readsTopic = null;
    updateReadsSubscription();
  });
  current.on('close', () => {
    if (current !== client || connection === 'refused') return;
    setConnection(connection === 'connecting' ? 'connecting' : 'lost');
  });
  current.on('error', (error) => {
    if (current !== client) return;
    // CONNACK 4: bad user name or password; 5: not authorised.
    if (error.code === 4 || error.code === 5) {
      setConnection('refused', error.message);
      current.end(true);
      $('settings').hidden = false;
      $('user').focus();
    }
  });
  current.on('message', onMessage);
}

function setConnection(state, detail = '') {
  connection = state;
  connectionDetail = detail;
  const banner = $('connection');
  banner.className = state;
  const text = state === 'connected' ? fill(t.connected, { url: brokerUrl })
    : state === 'lost' ? t.lost
    : state === 'refused' ? fill(t.refused, { reason: connectionDetail })
    : fill(t.connecting, { url: brokerUrl });
  setText(banner, text);
  document.body.classList.toggle('stale', state !== 'connected');
}

// Every reader's reads feed the tag index; without that, only the shown
// reader's reads are taken in.
function updateReadsSubscription() {
  if (!client || connection !== 'connected') return;
  const wanted = $('index-all').checked ? `${prefix}/+/reads` : selected ? `${prefix}/${selected}/reads` : null;
  if (wanted === readsTopic) return;
  if (readsTopic) client.unsubscribe(readsTopic);
  if (wanted) client.subscribe(wanted, { qos: 0 });
  readsTopic = wanted;
}

function onMessage(topic, payload, packet) {
  const where = parseTopic(topic, prefix);
  if (!where) return;
  const now = Date.now();
  if (where.kind === 'reads') {
    takeReads(where.name, payload.toString(), now);
    return;
  }
  if (where.kind !== 'status' && where.kind !== 'stats') return;
  const text = payload.toString();
  if (text === '') {  // a retained topic cleared: the reader is gone from the site
    forgetReader(where.name);
    scheduleDraw();
    return;
  }
  let record = readers.get(where.name);
  if (!record) {
    record = new ReaderRecord(where.name);
    readers.set(where.name, record);
  }
  if (where.kind === 'status') {
    record.setStatus(text, packet.retain, now);
  } else {
    try {
      record.setStats(JSON.parse(text), packet.retain, now);
    } catch {
      return;
    }
  }
  scheduleDraw();
}

function takeReads(name, text, now) {
  const shown = name === selected;
  for (const read of readsOf(text)) {
    read.reader = name;
    index.add(read);
    if (!shown) continue;
    live.push(read);
    liveDistinct.delete(read.epc);
    liveDistinct.set(read.epc, now);
    if (liveDistinct.size > kDistinctBound) liveDistinct.delete(liveDistinct.keys().next().value);
  }
  if (live.length > 2 * kLiveRows) live = live.slice(-kLiveRows);
  if (shown) liveChanged = true;
  scheduleDraw();
}

function forgetReader(name) {
  readers.delete(name);
  const tile = tiles.get(name);
  if (tile) {
    tile.chart.destroy();
    tile.element.remove();
    tiles.delete(name);
  }
}

// Drawing ----------------------------------------------------------------------

let drawPending = false;
let lastDraw = 0;

function scheduleDraw() {
  if (drawPending) return;
  drawPending = true;
  setTimeout(() => requestAnimationFrame(draw), Math.max(0, lastDraw + kDrawEveryMs - performance.now()));
}

function draw() {
  drawPending = false;
  lastDraw = performance.now();
  const now = Date.now();
  drawTiles(now);
  drawTotals(now);
  drawLive(now);
  drawSearch();
}

function makeTile(name) {
  const tileElement = element('article', 'tile');
  tileElement.dataset.reader = name;
  tileElement.tabIndex = 0;
  const head = element('div', 'tile-head');
  const parts = {
    name: element('span', 'name', name),
    state: element('span', 'state'),
    rate: element('div', 'rate'),
    chart: element('div', 'chart'),
    total: element('span', 'total'),
    dropped: element('span', 'dropped'),
    queued: element('span', 'queued'),
    unacked: element('span', 'unacked'),
    troubles: element('div', 'troubles'),
    since: element('div', 'since'),
  };
  head.append(parts.name, parts.state);
  const counts = element('div', 'counts');
  counts.append(parts.total, parts.dropped, parts.queued, parts.unacked);
  tileElement.append(head, parts.rate, parts.chart, counts, parts.troubles, parts.since);
  const choose = () => showReader(name);
  tileElement.addEventListener('click', choose);
  tileElement.addEventListener('keydown', (event) => { if (event.key === 'Enter') choose(); });
  $('tiles').append(tileElement);
  const chart = new uPlot({
    width: Math.max(100, parts.chart.clientWidth),
    height: 48,
    legend: { show: false },
    cursor: { show: false },
    axes: [{ show: false }, { show: false }],
    scales: {
      x: { time: true, range: () => { const end = Date.now() / 1000; return [end - kHistoryMs / 1000, end]; } },
      y: { range: (u, min, max) => [0, Math.max(1, max * 1.1)] },
    },
    series: [{}, { stroke: '#1a73e8', fill: 'rgba(26,115,232,0.15)', width: 1.5, points: { size: 5 } }],
  }, [[], []], parts.chart);
  const tile = { element: tileElement, parts, chart, chartPoints: -1 };
  tiles.set(name, tile);
  return tile;
}

function drawTiles(now) {
  for (const record of readers.values()) {
    const tile = tiles.get(record.name) ?? makeTile(record.name);
    const { parts } = tile;
    const state = record.state(now);
    tile.element.dataset.state = state;
    const troubles = record.troubles();
    tile.element.classList.toggle('trouble', troubles.length > 0);
    tile.element.classList.toggle('selected', record.name === selected);
    setText(parts.state, t.state[state]);
    const stats = record.stats;
    // A stream that is gone or silent has no rate now, only its last one.
    const reporting = stats && (state === 'online' || state === 'reader-lost');
    setText(parts.rate, reporting ? fill(t.rate, { n: numbers.format(Number(stats.reads_per_s) || 0) }) : t.noRate);
    setText(parts.total, `${t.total} ${stats ? numbers.format(stats.reads) : '–'}`);
    setText(parts.dropped, `${t.dropped} ${stats ? numbers.format(stats.dropped) : '–'}`);
    setText(parts.queued, `${t.queued} ${stats ? numbers.format(stats.queued) : '–'}`);
    setText(parts.unacked, `${t.unacked} ${stats ? numbers.format(stats.unacked) : '–'}`);
    setText(parts.troubles, troubles.map((trouble) => t.trouble[trouble]).join(' · '));
    const since = state === 'silent' ? record.statsAt : record.statusSince;
    // A state that was already retained began before the page saw it: the
    // page tells only the least it knows, once that says something.
    const onlyAtLeast = record.statusRetained && state !== 'silent';
    const known = record.status && !(onlyAtLeast && now - since < 60000);
    setText(parts.since, known ? fill(onlyAtLeast ? t.inStateAtLeast : t.inState, { duration: duration(now - since) }) : '');
    if (tile.chartPoints !== record.history.length || now - (tile.chartDrawn ?? 0) > 10000) {
      tile.chart.setData([record.history.map((h) => h.at / 1000), record.history.map((h) => h.readsPerSecond)]);
      tile.chartPoints = record.history.length;
      tile.chartDrawn = now;
    }
  }
  const ordered = tileOrder(readers.values(), now).map((record) => tiles.get(record.name).element);
  const container = $('tiles');
  if (ordered.some((tileElement, i) => container.children[i] !== tileElement)) container.append(...ordered);
  const none = $('no-readers');
  none.hidden = readers.size > 0;
  setText(none, fill(t.noReaders, { prefix }));
}

function drawTotals(now) {
  const byState = new Map();
  let rate = 0;
  let dropped = 0;
  for (const record of readers.values()) {
    const state = record.state(now);
    byState.set(state, (byState.get(state) ?? 0) + 1);
    if (record.stats) {
      if (state === 'online') rate += Number(record.stats.reads_per_s) || 0;
      dropped += Number(record.stats.dropped) || 0;
    }
  }
  const states = $('totals-states');
  const order = ['online', 'reader-lost', 'silent', 'offline', 'unknown'];
  const text = [`${t.readers} ${readers.size}`,
    ...order.filter((s) => byState.has(s)).map((s) => `${t.state[s]} ${byState.get(s)}`)].join(' · ');
  setText(states, text);
  for (const s of order) states.dataset[s.replace('-', '')] = String(byState.get(s) ?? 0);
  setText($('total-rate'), numbers.format(rate));
  setText($('total-dropped'), numbers.format(dropped));
}

function drawLive(now) {
  setText($('live-title'), selected ? fill(t.liveOf, { name: selected }) : t.live);
  while (liveDistinct.size > 0) {
    const [oldest, at] = liveDistinct.entries().next().value;
    if (at >= now - kDistinctWindowMs) break;
    liveDistinct.delete(oldest);
  }
  setText($('live-distinct'), selected ? fill(t.distinct, { n: numbers.format(liveDistinct.size) }) : t.pickReader);
  if (!liveChanged) return;
  liveChanged = false;
  const rows = document.createDocumentFragment();
  for (const read of live.slice(-kLiveRows).reverse()) {
    const row = element('tr');
    row.append(element('td', 'epc', read.epc), element('td', '', String(read.antenna)),
               element('td', '', String(read.rssi)), element('td', '', readTime(read.time)));
    rows.append(row);
  }
  $('live-reads').replaceChildren(rows);
}

function drawSearch() {
  setText($('index-size'), fill(t.indexSize, { n: numbers.format(index.size), bound: numbers.format(index.bound) }));
  const asked = $('search-epc').value.trim();
  const found = asked ? index.find(asked) : [];
  const rows = document.createDocumentFragment();
  for (const sighting of found) {
    const row = element('tr');
    row.append(element('td', 'epc', sighting.epc), element('td', 'reader', sighting.reader),
               element('td', 'antenna', String(sighting.antenna)), element('td', '', String(sighting.rssi)),
               element('td', '', readTime(sighting.time)));
    rows.append(row);
  }
  $('search-results').replaceChildren(rows);
  const none = $('search-none');
  none.hidden = !asked || found.length > 0;
  setText(none, t.notSeen);
}

function showReader(name) {
  if (name === selected) return;
  selected = name;
  live = [];
  liveDistinct = new Map();
  liveChanged = true;
  updateReadsSubscription();
  scheduleDraw();
}

// The page's start ---------------------------------------------------------------

function start() {
  document.documentElement.lang = language;
  document.title = t.title;
  setText($('title'), t.title);
  setText($('prefix'), fill(t.prefix, { prefix }));
  setText($('settings-button'), t.settings);
  for (const labelled of document.querySelectorAll('[data-text]')) labelled.textContent = t[labelled.dataset.text];
  $('search-epc').placeholder = t.searchPlaceholder;
  setText($('search-note'), fill(t.searchNote, { bound: numbers.format(index.bound) }));
  $('broker-url').value = brokerUrl;
  $('settings-button').addEventListener('click', () => { $('settings').hidden = !$('settings').hidden; });
  $('settings').addEventListener('submit', (event) => {
    event.preventDefault();
    brokerUrl = $('broker-url').value.trim();
    localStorage.setItem(kBrokerUrlKey, brokerUrl);
    credentials = { user: $('user').value, password: $('password').value };
    $('settings').hidden = true;
    connect();
  });
  $('index-all').addEventListener('change', updateReadsSubscription);
  $('search-epc').addEventListener('input', scheduleDraw);
  window.addEventListener('resize', () => {
    for (const tile of tiles.values()) tile.chart.setSize({ width: Math.max(100, tile.parts.chart.clientWidth), height: 48 });
  });
  setInterval(scheduleDraw, kAgesEveryMs);
  draw();
  connect();
}

start();
