// "Where is this tag?": the readers and antennas that saw each EPC while the
// page was open, bounded to the most recently seen tags so that a site's
// endless stream of new tags never grows the page's memory.

export const kDefaultIndexBound = 20000;
export const kSmallestIndexBound = 100;
export const kLargestIndexBound = 200000;
// Sightings kept per tag: the newest per reader and antenna, at most this many.
const kSightingsPerTag = 8;
const kResultLimit = 50;

export class TagIndex {
  constructor(bound) {
    this.bound = bound;
    // EPC -> sightings, newest last; a Map keeps insertion order, so the
    // first key is the tag seen longest ago.
    this.tags = new Map();
  }

  get size() {
    return this.tags.size;
  }

  add(read) {
    const epc = read.epc;
    let sightings = this.tags.get(epc);
    if (sightings) {
      this.tags.delete(epc);
      const same = sightings.findIndex((s) => s.reader === read.reader && s.antenna === read.antenna);
      if (same >= 0) sightings.splice(same, 1);
      else if (sightings.length >= kSightingsPerTag) sightings.shift();
    } else {
      sightings = [];
      if (this.tags.size >= this.bound) this.tags.delete(this.tags.keys().next().value);
    }
    sightings.push({ reader: read.reader, antenna: read.antenna, rssi: read.rssi, time: read.time });
    this.tags.set(epc, sightings);
  }

  // Sightings of the tags whose EPC starts with the hexadecimal digits given
  // (blanks and case ignored), newest first.
  find(text) {
    const prefix = String(text).replace(/\s+/g, '').toUpperCase();
    if (!/^[0-9A-F]+$/.test(prefix)) return [];
    const found = [];
    for (const [epc, sightings] of this.tags) {
      if (!epc.startsWith(prefix)) continue;
      for (const sighting of sightings) found.push({ epc, ...sighting });
    }
    found.sort((a, b) => (a.time < b.time ? 1 : a.time > b.time ? -1 : 0));
    return found.slice(0, kResultLimit);
  }
}

// The bound from the page's address (?index=N), kept within reason.
export function indexBoundFrom(text) {
  const asked = Number.parseInt(text ?? '', 10);
  if (!Number.isFinite(asked)) return kDefaultIndexBound;
  return Math.min(kLargestIndexBound, Math.max(kSmallestIndexBound, asked));
}
