// The page's own logic without a browser: the bounded tag index and the
// order of the tiles, trouble first.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { TagIndex, indexBoundFrom } from '../../web/tag_index.js';
import { ReaderRecord, tileOrder, parseTopic, readsOf } from '../../web/reader_board.js';

test('the tag index forgets the tag seen longest ago past its bound', () => {
  const index = new TagIndex(3);
  for (const epc of ['A1', 'A2', 'A3']) index.add({ epc, reader: 'r', antenna: 1, rssi: -50, time: '1' });
  index.add({ epc: 'A1', reader: 'r', antenna: 2, rssi: -50, time: '2' });  // A1 seen again: A2 is now the oldest
  index.add({ epc: 'B1', reader: 'r', antenna: 1, rssi: -50, time: '3' });
  assert.equal(index.size, 3);
  assert.deepEqual(index.find('A').map((s) => [s.epc, s.antenna]), [['A1', 2], ['A3', 1], ['A1', 1]]);
});

test('the tag index keeps the newest sighting per reader and antenna, a few per tag', () => {
  const index = new TagIndex(10);
  for (let i = 0; i < 20; ++i) index.add({ epc: 'E', reader: `r${i % 10}`, antenna: 1, rssi: -i, time: String(100 + i) });
  const found = index.find('e');
  assert.equal(found.length, 8);
  assert.deepEqual(found.map((s) => s.reader).slice(0, 2), ['r9', 'r8']);
});

test('a search takes digits with blanks in any case, and nothing else', () => {
  const index = new TagIndex(10);
  index.add({ epc: '3008ABCD', reader: 'r', antenna: 1, rssi: -50, time: '1' });
  const cases = [['3008 ab', 1], ['3008ABCD', 1], ['3009', 0], ['30x8', 0], ['', 0]];
  for (const [text, count] of cases) assert.equal(index.find(text).length, count, text);
});

test('the index bound from the address stays within reason', () => {
  const cases = [[null, 20000], ['abc', 20000], ['5', 100], ['5000', 5000], ['99999999', 200000]];
  for (const [text, bound] of cases) assert.equal(indexBoundFrom(text), bound, String(text));
});

test('tiles: not online first, then trouble, then by name with numbers in order', () => {
  const now = Date.parse('2026-12-16T10:00:00Z');
  const stats = (extra) => ({ reads: 1, reads_per_s: 1, dropped: 0, queued: 0, unacked: 0, time: '2026-12-16T10:00:00Z', ...extra });
  const make = (name, status, statsList, retained = false) => {
    const record = new ReaderRecord(name);
    record.setStatus(status, retained, now);
    for (const s of statsList) record.setStats(stats(s), false, now);
    return record;
  };
  const old = new ReaderRecord('reader-2');
  old.setStatus('online', true, now);
  old.setStats(stats({ time: '2026-12-16T09:59:00Z' }), true, now);
  const records = [
    make('reader-10', 'online', [{}]),
    make('reader-9', 'online', [{}]),
    make('reader-3', 'online', [{ queued: 5 }, { queued: 9 }]),
    make('reader-4', 'online', [{ dropped: 2 }]),
    make('reader-7', 'reader-lost', [{}]),
    make('reader-1', 'offline', []),
    old,
  ];
  assert.equal(old.state(now), 'silent');
  assert.deepEqual(tileOrder(records, now).map((r) => r.name),
                   ['reader-1', 'reader-2', 'reader-7', 'reader-3', 'reader-4', 'reader-9', 'reader-10']);
});

test('topics and payloads: only this prefix, one read or a batch', () => {
  assert.deepEqual(parseTopic('site/a/b/status', 'site/a'), { name: 'b', kind: 'status' });
  assert.equal(parseTopic('other/b/status', 'site'), null);
  assert.equal(parseTopic('site/b/c/status', 'site'), null);
  const read = { reader: 'r', seq: 1, epc: 'AB', antenna: 1, rssi: -50, time: 't' };
  assert.equal(readsOf(JSON.stringify(read)).length, 1);
  assert.equal(readsOf(JSON.stringify([read, read])).length, 2);
  assert.equal(readsOf('not json').length, 0);
});
