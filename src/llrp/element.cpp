// Messages and parameters as generic elements over the registry's type
// descriptions. Every element, field vector and child list of a message is
// allocated from the message's monotonic arena: sub-parameters are never
// destroyed one by one, the arena releases them all with the message.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "llrp/element.h"

namespace llrp {

namespace {

// What a new message built in code starts its arena with: enough for the
// requests the application sends, so building them costs one allocation.
constexpr size_t kBuiltMessageArenaBytes = 2048;
constexpr size_t kU96Bytes = 12;

// Does not return, so callers can dereference the pointer they have just tested without an else
// branch.
[[noreturn]] void programmingError(const char* what) {
  std::fprintf(stderr, "llrp kit: %s\n", what);
  std::abort();
}

// The value a field of this kind holds for value: integers cut to their
// width, signed ones sign-extended from it.
uint64_t normalized(FieldKind kind, uint64_t value) {
  // Yields the same 64-bit form the decoder stores, so set and decoded values compare equal. For
  // 0xFF, an S8 field holds -1 as 0xFFFFFFFFFFFFFFFF and a U8 field holds 255; 300 put into a U8
  // field becomes 44. Kinds without a case pass through uncut.
  switch (kind) {
    case FieldKind::U1: return value & 0x1;
    case FieldKind::U2: return value & 0x3;
    case FieldKind::U8: return value & 0xFF;
    case FieldKind::S8: return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int8_t>(value)));
    case FieldKind::U16: return value & 0xFFFF;
    case FieldKind::S16: return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int16_t>(value)));
    case FieldKind::U32: return value & 0xFFFFFFFF;
    default: return value;
  }
}

}  // namespace

Element::Element(const TypeDesc& type, Message& root, std::pmr::memory_resource* arena)
    : type_(&type), root_(&root), fields_(arena), children_(arena) {
  // fields_ runs parallel to type.fields: entry i holds the value of descriptor i, which the
  // decoder and the setters rely on. Reserving the exact count avoids regrowth, whose abandoned
  // blocks a monotonic arena would not reuse.
  fields_.reserve(type.fields.size());
  for (const FieldDesc& desc : type.fields) {
    FieldValue& value = fields_.emplace_back(arena);
    // A U96 value has no length prefix on the wire, so it starts at its full 12 zero bytes rather
    // than empty.
    if (desc.kind == FieldKind::U96) value.bytes.resize(kU96Bytes);
  }
}

const FieldValue* Element::findField(std::string_view name) const {
  if (name.empty()) return nullptr;  // reserved bits have no name
  int index = type_->fieldIndex(name);
  return index < 0 ? nullptr : &fields_[static_cast<size_t>(index)];
}

FieldValue* Element::findField(std::string_view name) {
  return const_cast<FieldValue*>(std::as_const(*this).findField(name));
}

// An unknown name reads as 0, just like a field that holds 0; findField tells the two apart.
uint64_t Element::get(std::string_view field) const {
  const FieldValue* value = findField(field);
  return value ? value->number : 0;
}

// The cast is enough because signed kinds are stored already sign-extended to 64 bits.
int64_t Element::getSigned(std::string_view field) const { return static_cast<int64_t>(get(field)); }

// The span views the field's own storage: it must not be used after the field is set again or the
// message is destroyed. An unknown name gives an empty span.
std::span<const uint8_t> Element::bytes(std::string_view field) const {
  const FieldValue* value = findField(field);
  if (!value) return {};
  return {value->bytes.data(), value->bytes.size()};
}

std::span<const uint32_t> Element::words(std::string_view field) const {
  const FieldValue* value = findField(field);
  if (!value) return {};
  return {value->words.data(), value->words.size()};
}

// The view is not null-terminated, and the bytes are not checked to be valid UTF-8.
std::string_view Element::text(std::string_view field) const {
  std::span<const uint8_t> raw = bytes(field);
  return {reinterpret_cast<const char*>(raw.data()), raw.size()};
}

// A U1V field keeps its bit count in number and its packed bits in bytes.
uint16_t Element::bitCount(std::string_view field) const { return static_cast<uint16_t>(get(field)); }

Element& Element::set(std::string_view field, uint64_t value) {
  // An unknown name is ignored without a report. The pointer difference recovers the field's
  // index, which selects its descriptor and thus its width.
  if (FieldValue* target = findField(field))
    target->number = normalized(type_->fields[static_cast<size_t>(target - fields_.data())].kind, value);
  return *this;
}

Element& Element::setBytes(std::string_view field, std::span<const uint8_t> bytes) {
  if (FieldValue* target = findField(field)) {
    target->bytes.assign(bytes.begin(), bytes.end());
    // For a bit vector, every bit of the given bytes counts: 3 bytes give a count of 24. Use
    // setBits when the last byte is only partly used.
    if (type_->fields[static_cast<size_t>(target - fields_.data())].kind == FieldKind::U1V)
      target->number = 8 * static_cast<uint64_t>(bytes.size());
  }
  return *this;
}

// bytes must not view this same field, whose storage is zeroed before the copy.
Element& Element::setBits(std::string_view field, std::span<const uint8_t> bytes, uint16_t bitCount) {
  if (FieldValue* target = findField(field)) {
    size_t byteCount = (bitCount + 7u) / 8u;
    // Zero-filling first means a source that is too short leaves zero bits at the end, while
    // surplus source bytes are dropped.
    target->bytes.assign(byteCount, 0);
    std::copy_n(bytes.begin(), std::min(byteCount, bytes.size()), target->bytes.begin());
    // Clears the unused low bits of the last byte: 10 bits take 2 bytes, tail is 2 and the mask is
    // 0xC0. With a count of 0 the tail is 0, so back() is not called on an empty vector.
    if (unsigned tail = bitCount % 8u) target->bytes.back() &= static_cast<uint8_t>(0xFF << (8 - tail));
    target->number = bitCount;
  }
  return *this;
}

Element& Element::setWords(std::string_view field, std::span<const uint32_t> words) {
  if (FieldValue* target = findField(field)) target->words.assign(words.begin(), words.end());
  return *this;
}

// Each word is widened to 32 bits, since U16V and U32V fields share the same words storage.
Element& Element::setWords(std::string_view field, std::span<const uint16_t> words) {
  if (FieldValue* target = findField(field)) target->words.assign(words.begin(), words.end());
  return *this;
}

Element& Element::setText(std::string_view field, std::string_view utf8) {
  if (FieldValue* target = findField(field)) target->bytes.assign(utf8.begin(), utf8.end());
  return *this;
}

// Looks at direct children only and returns the first match; further parameters of the same type
// have to be found by walking children_.
const Element* Element::child(uint16_t parameterNumber) const {
  for (const Element* c : children_)
    if (c->typeNumber() == parameterNumber) return c;
  return nullptr;
}

Element* Element::child(uint16_t parameterNumber) {
  return const_cast<Element*>(std::as_const(*this).child(parameterNumber));
}

Element& Element::add(uint16_t parameterNumber) {
  const TypeDesc* type = root_->registry().parameter(parameterNumber);
  if (!type) programmingError("add: no such parameter type number");
  return add(*type);
}

Element& Element::add(std::string_view parameterName) {
  const TypeDesc* type = root_->registry().find(parameterName);
  if (!type || type->isMessage) programmingError("add: no such parameter type name");
  return add(*type);
}

// Children keep the order of the calls, and the parent's slots are not consulted here. The
// returned reference stays valid as more are added, because children_ holds pointers and elements
// do not move.
Element& Element::add(const TypeDesc& parameterType) {
  if (parameterType.isMessage) programmingError("add: a message cannot be a sub-parameter");
  Element& added = root_->newElement(parameterType);
  children_.push_back(&added);
  return added;
}

Element& Element::addCopy(const Element& source) {
  // The type is looked up by number in this message's registry, not taken from source, so the copy
  // refers to the registry of the message it joins.
  const TypeDesc* type = root_->registry().parameter(source.typeNumber());
  if (!type || source.isMessage()) programmingError("addCopy: source is not a core parameter");
  // Linked in only once complete: source may be this element or hold it,
  // and must not grow while it is copied.
  Element& copy = root_->newElement(*type);
  copy.copyFrom(source);
  children_.push_back(&copy);
  return copy;
}

// Expects a freshly made element of the same type as source, because fields are matched by index
// alone. Recurses through addCopy, one level per level of nesting.
void Element::copyFrom(const Element& source) {
  for (size_t i = 0; i < fields_.size(); ++i) {
    const FieldValue& from = source.fields_[i];
    FieldValue& to = fields_[i];
    to.number = from.number;
    // Copies the contents into this element's own arena, so the copy stays usable after the source
    // message is gone.
    to.bytes.assign(from.bytes.begin(), from.bytes.end());
    to.words.assign(from.words.begin(), from.words.end());
  }
  children_.reserve(children_.size() + source.children_.size());
  for (const Element* child : source.children_) addCopy(*child);
}

// The Element base allocates its fields from the arena while it is constructed, so the
// MessageArena base has to exist first. registry_ is not yet set at that point; Element's
// constructor may only store the reference to its root.
Message::Message(const TypeRegistry& registry, const TypeDesc& type, uint32_t messageId,
                 size_t initialArenaBytes)
    : detail::MessageArena(initialArenaBytes),
      Element(type, *this, &this->MessageArena::arena),
      registry_(&registry),
      messageId_(messageId) {}

Message::~Message() = default;

std::unique_ptr<Message> Message::create(const TypeRegistry& registry, uint16_t messageType, uint32_t messageId) {
  const TypeDesc* type = registry.message(messageType);
  if (!type) return nullptr;
  // The constructor is private: only the factories make messages.
  return std::unique_ptr<Message>(new Message(registry, *type, messageId, kBuiltMessageArenaBytes));
}

std::unique_ptr<Message> Message::create(const TypeRegistry& registry, std::string_view messageName,
                                         uint32_t messageId) {
  const TypeDesc* type = registry.find(messageName);
  // find can also return a parameter type, which cannot stand as a message.
  if (!type || !type->isMessage) return nullptr;
  return create(registry, type->number, messageId);
}

// The clone keeps the message id and shares the source's registry. That registry already supplied
// the source's type under this number, so the result of create is not tested.
std::unique_ptr<Message> Message::clone(const Message& source) {
  std::unique_ptr<Message> copy = create(source.registry(), source.typeNumber(), source.messageId());
  copy->copyFrom(source);
  return copy;
}

// The new element belongs to the arena but to no parent yet; the caller links it into a children_
// list, at once or, as addCopy does, when it is complete.
Element& Message::newElement(const TypeDesc& type) {
  std::pmr::polymorphic_allocator<Element> allocator(arena());
  Element* element = allocator.allocate(1);
  return *::new (static_cast<void*>(element)) Element(type, *this, arena());
}

}  // namespace llrp
