// What the page knows of each reader, from its retained status and stats
// topics: its state (with "silent" for stats grown old), its reads per
// second over the last minutes, and whether it is in trouble; the order of
// the tiles puts trouble first.

// Stats come every 10 s; older than this while the broker says online: silent.
export const kSilentAfterMs = 30000;
// The chart's span.
export const kHistoryMs = 10 * 60 * 1000;

export class ReaderRecord {
  constructor(name) {
    this.name = name;
    this.status = null;        // online, reader-lost or offline as published
    this.statusSince = 0;      // when the page learned of the status (ms)
    this.statusRetained = true; // learned from a retained message: it may be older
    this.stats = null;
    this.statsAt = 0;          // when the stats were made (ms)
    this.history = [];         // {at, readsPerSecond, dropped, queued}
  }

  setStatus(text, retained, now) {
    if (text === this.status) return;
    this.status = text;
    this.statusSince = now;
    this.statusRetained = retained;
  }

  // A retained message is as old as its time says; a live one is new now,
  // whatever the stream machine's clock.
  setStats(stats, retained, now) {
    const made = Date.parse(stats.time);
    this.stats = stats;
    this.statsAt = retained && Number.isFinite(made) ? Math.min(made, now) : now;
    this.history.push({ at: this.statsAt, readsPerSecond: Number(stats.reads_per_s) || 0,
                        dropped: Number(stats.dropped) || 0, queued: Number(stats.queued) || 0 });
    while (this.history.length > 0 && this.history[0].at < now - kHistoryMs) this.history.shift();
  }

  state(now) {
    if (!this.status) return 'unknown';
    if (this.status === 'online' && this.stats && now - this.statsAt > kSilentAfterMs) return 'silent';
    if (this.status === 'online' && !this.stats && now - this.statusSince > kSilentAfterMs) return 'silent';
    return this.status;
  }

  // The troubles beyond the state: reads dropped within the chart's span
  // (or at all, for a stream first seen with drops), a queue that grew in the
  // last two stats.
  troubles() {
    const found = [];
    const h = this.history;
    if (h.length > 0 && (h[h.length - 1].dropped > h[0].dropped || (h.length === 1 && h[0].dropped > 0))) {
      found.push('drops');
    }
    if (h.length >= 2 && h[h.length - 1].queued > h[h.length - 2].queued && h[h.length - 1].queued > 0) {
      found.push('queue');
    }
    return found;
  }
}

// 0: not online; 1: online with troubles; 2: fine.
export function troubleRank(record, now) {
  if (record.state(now) !== 'online') return 0;
  return record.troubles().length > 0 ? 1 : 2;
}

const byName = new Intl.Collator(undefined, { numeric: true }).compare;

export function tileOrder(records, now) {
  return [...records].sort((a, b) => troubleRank(a, now) - troubleRank(b, now) || byName(a.name, b.name));
}

// The topic's reader name and kind (status, stats, reads) under the prefix.
export function parseTopic(topic, prefix) {
  const parts = topic.split('/');
  const prefixParts = prefix.split('/');
  if (parts.length !== prefixParts.length + 2) return null;
  for (let i = 0; i < prefixParts.length; ++i) if (parts[i] !== prefixParts[i]) return null;
  return { name: parts[prefixParts.length], kind: parts[prefixParts.length + 1] };
}

// The reads of one message: one read object, or an array of them (--batch).
export function readsOf(payloadText) {
  let parsed;
  try {
    parsed = JSON.parse(payloadText);
  } catch {
    return [];
  }
  const list = Array.isArray(parsed) ? parsed : [parsed];
  return list.filter((r) => r && typeof r.epc === 'string' && typeof r.reader === 'string');
}
