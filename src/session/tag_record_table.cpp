// Merging tag records by EPC text through a hash index.
#include "session/tag_record_table.h"

// Finds a known record through its position in records_, which stays valid because records are
// only appended or all cleared.
void TagRecordTable::merge(TagRecord&& record) {
  auto [entry, added] = indexByEpc_.try_emplace(record.epcText, records_.size());
  if (!added) {
    TagRecord& known = records_[entry->second];
    known.peakRssi = record.peakRssi;
    known.antennaId = record.antennaId;
    known.lastSeen = record.lastSeen;
    known.lastSeenByReader = record.lastSeenByReader;
    ++known.readCount;
    return;
  }
  records_.push_back(std::move(record));
}

void TagRecordTable::clear() {
  records_.clear();
  // An entry left here would make merge index past the end of the emptied vector.
  indexByEpc_.clear();
}
