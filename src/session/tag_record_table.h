// The tag records of an inventory: one record per EPC text, in first-seen
// order. An index by EPC text keeps the merge of a report independent of the
// number of distinct tags. Not locked: the session guards it with tagListLock.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "session/records.h"

class TagRecordTable {
public:
  // Adds the record, or, when its EPC text is known, takes its RSSI and
  // antenna and its time as the latest read into the known record and counts
  // one more read.
  void merge(TagRecord&& record);
  void clear();

  const std::vector<TagRecord>& records() const { return records_; }
  size_t size() const { return records_.size(); }
  bool empty() const { return records_.empty(); }

private:
  std::vector<TagRecord> records_;
  std::unordered_map<std::string, size_t> indexByEpc_;
};
