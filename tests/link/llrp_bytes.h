// Raw LLRP 1.0.1 messages for link tests, written byte by byte so that the
// peers send exactly what a case needs, independent of the kit's encoder.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "llrp/type_numbers.h"

namespace llrpbytes {

using Bytes = std::vector<uint8_t>;

// A message header (version 1) with the given length field, and the body.
inline Bytes message(uint16_t type, uint32_t id, const Bytes& body, uint32_t lengthField) {
  Bytes bytes = {static_cast<uint8_t>(0x04 | (type >> 8)), static_cast<uint8_t>(type),
                 static_cast<uint8_t>(lengthField >> 24), static_cast<uint8_t>(lengthField >> 16),
                 static_cast<uint8_t>(lengthField >> 8), static_cast<uint8_t>(lengthField),
                 static_cast<uint8_t>(id >> 24), static_cast<uint8_t>(id >> 16),
                 static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id)};
  bytes.insert(bytes.end(), body.begin(), body.end());
  return bytes;
}

inline Bytes message(uint16_t type, uint32_t id, const Bytes& body = {}) {
  return message(type, id, body, static_cast<uint32_t>(10 + body.size()));
}

// LLRPStatus with M_Success and no description.
inline const Bytes kSuccessStatus = {0x01, 0x1F, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00};

// A response, or ERROR_MESSAGE, carrying a success status.
inline Bytes withStatus(uint16_t type, uint32_t id) { return message(type, id, kSuccessStatus); }

inline Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

inline Bytes slice(const Bytes& bytes, size_t from, size_t to) {
  return Bytes(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(to));
}

}  // namespace llrpbytes
