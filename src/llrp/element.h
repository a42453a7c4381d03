// LLRP messages and parameters as objects: one generic Element per message or
// parameter, with its field values and sub-parameters, described by the
// registry's TypeDesc.
//
// Ownership: a Message owns one arena, and every parameter and array in the
// message lives in it. Parameters are made through their parent (add), never
// on their own, and go away with the message in one release. Whoever creates
// or receives a Message holds it in a std::unique_ptr.
#pragma once

#include <cstdint>
#include <memory>
#include <memory_resource>
#include <span>
#include <string_view>
#include <vector>

#include "llrp/types.h"

namespace llrp {

struct FieldValue {
  explicit FieldValue(std::pmr::memory_resource* arena) : bytes(arena), words(arena) {}

  uint64_t number = 0;              // integers (signed ones sign-extended); bit count of a u1v
  std::pmr::vector<uint8_t> bytes;  // u96, u1v, u8v, utf8v, bytesToEnd
  std::pmr::vector<uint32_t> words; // u16v, u32v
};

class Message;
namespace detail {
class FrameReader;
}  // namespace detail

class Element {
public:
  Element(const Element&) = delete;
  Element& operator=(const Element&) = delete;

  const TypeDesc& type() const { return *type_; }
  uint16_t typeNumber() const { return type_->number; }
  const std::string& name() const { return type_->name; }
  bool isMessage() const { return type_->isMessage; }

  // Fields by their LLRP name. A name the type does not have reads as 0 or
  // empty and is ignored when set (a test over the registry keeps callers honest).
  uint64_t get(std::string_view field) const;
  int64_t getSigned(std::string_view field) const;
  std::span<const uint8_t> bytes(std::string_view field) const;
  std::span<const uint32_t> words(std::string_view field) const;
  std::string_view text(std::string_view field) const;
  uint16_t bitCount(std::string_view field) const;  // u1v

  Element& set(std::string_view field, uint64_t value);
  Element& setBytes(std::string_view field, std::span<const uint8_t> bytes);  // a u1v gets 8 bits per byte
  Element& setBits(std::string_view field, std::span<const uint8_t> bytes, uint16_t bitCount);
  Element& setWords(std::string_view field, std::span<const uint32_t> words);
  Element& setWords(std::string_view field, std::span<const uint16_t> words);
  Element& setText(std::string_view field, std::string_view utf8);

  // Fields by index into type().fields, for hot paths.
  const FieldValue& field(size_t index) const { return fields_[index]; }
  FieldValue& field(size_t index) { return fields_[index]; }

  // Sub-parameters in wire order.
  std::span<Element* const> children() const { return {children_.data(), children_.size()}; }
  const Element* child(uint16_t parameterNumber) const;  // the first of that type, or null
  Element* child(uint16_t parameterNumber);

  template <class Visit>
  void forEach(uint16_t parameterNumber, Visit&& visit) const {
    for (const Element* c : children_)
      if (c->typeNumber() == parameterNumber) visit(*c);
  }

  // Appends a new, zero-filled sub-parameter. The number or name must be a
  // core parameter type: anything else is a programming error.
  Element& add(uint16_t parameterNumber);
  Element& add(std::string_view parameterName);
  Element& add(const TypeDesc& parameterType);
  // Appends a deep copy of source, which may belong to another message.
  Element& addCopy(const Element& source);
  // Removes every sub-parameter (their memory returns with the message's arena).
  void clearChildren() { children_.clear(); }

  Message& message() { return *root_; }
  const Message& message() const { return *root_; }

protected:
  Element(const TypeDesc& type, Message& root, std::pmr::memory_resource* arena);
  ~Element() = default;

private:
  friend class Message;
  friend class detail::FrameReader;  // the decoder's reading walk
  const FieldValue* findField(std::string_view name) const;
  FieldValue* findField(std::string_view name);
  void copyFrom(const Element& source);

  const TypeDesc* type_;
  Message* root_;
  std::pmr::vector<FieldValue> fields_;
  std::pmr::vector<Element*> children_;
};

namespace detail {
// Base of Message constructed before Element, so the arena outlives every
// vector that allocates from it.
struct MessageArena {
  explicit MessageArena(size_t initialBytes) : arena(initialBytes) {}
  std::pmr::monotonic_buffer_resource arena;
};
}  // namespace detail

class Message : private detail::MessageArena, public Element {
public:
  // A new message of the given core message type, or null when the registry
  // has no such message type.
  static std::unique_ptr<Message> create(const TypeRegistry& registry, uint16_t messageType,
                                         uint32_t messageId = 0);
  static std::unique_ptr<Message> create(const TypeRegistry& registry, std::string_view messageName,
                                         uint32_t messageId = 0);
  // A deep copy of another message, in a new arena.
  static std::unique_ptr<Message> clone(const Message& source);

  ~Message();

  uint32_t messageId() const { return messageId_; }
  void setMessageId(uint32_t id) { messageId_ = id; }
  const TypeRegistry& registry() const { return *registry_; }
  std::pmr::memory_resource* arena() { return &this->MessageArena::arena; }

private:
  friend class Element;
  friend class detail::FrameReader;
  // The first arena block is initialArenaBytes long; later ones grow from it.
  Message(const TypeRegistry& registry, const TypeDesc& type, uint32_t messageId, size_t initialArenaBytes);
  Element& newElement(const TypeDesc& type);

  const TypeRegistry* registry_;
  uint32_t messageId_;
};

}  // namespace llrp
