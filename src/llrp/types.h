// The LLRP kit's type registry: every core LLRP 1.0.1 message and parameter,
// described once as data (type number, fields in wire order, allowed
// sub-parameters with their counts). The encoder, decoder and printers walk
// these descriptions; nothing else in the kit knows a type by heart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace llrp {

enum class FieldKind : uint8_t {
  U1, U2, U8, S8, U16, S16, U32, U64, U96,
  U1V, U8V, U16V, U32V, UTF8V, BytesToEnd,
  Reserved,
};

// How a printer shows a field; the wire encoding depends on the kind only.
enum class FieldFormat : uint8_t { Normal, Hex, Utf8, Datetime };

struct EnumEntry {
  int value;
  std::string name;
};

struct FieldDesc {
  std::string name;            // empty for reserved bits
  FieldKind kind;
  uint8_t reservedBits = 0;    // width of a Reserved entry
  FieldFormat format = FieldFormat::Normal;
  std::vector<EnumEntry> enumeration;

  // The enumeration's name for value, or an empty view when it has none.
  std::string_view enumName(int64_t value) const;
};

struct TypeDesc;

// A named slot that any of several parameter types may fill
// ("SpecParameter: AISpec|RFSurveySpec|Custom").
struct ChoiceDesc {
  std::string name;
  std::vector<const TypeDesc*> members;
};

// One "param" line of a type: which parameter types may stand there, how often.
struct ParamSlot {
  std::string name;                      // the parameter's or the choice's name
  std::vector<const TypeDesc*> allowed;  // one type, or the choice's members
  const ChoiceDesc* choice = nullptr;
  uint8_t minCount = 0;                  // 0 or 1
  bool many = false;                     // N: any number above minCount

  bool allows(const TypeDesc* type) const;
};

struct TypeDesc {
  std::string name;
  uint16_t number = 0;
  bool isMessage = false;
  bool isTV = false;                     // parameters 1 to 127
  uint16_t tvSize = 0;                   // TV only: whole size, type byte included
  const TypeDesc* response = nullptr;    // requests only
  std::vector<FieldDesc> fields;         // wire order, reserved bits included
  std::vector<ParamSlot> slots;          // wire order

  // Index into fields of the named field, or -1.
  int fieldIndex(std::string_view fieldName) const;
};

class TypeRegistry {
public:
  // The registry with every core LLRP 1.0.1 type enrolled. Returns null when
  // the built-in table cannot be enrolled (a broken build, caught by tests).
  static std::unique_ptr<TypeRegistry> createCore();

  TypeRegistry(const TypeRegistry&) = delete;
  TypeRegistry& operator=(const TypeRegistry&) = delete;
  ~TypeRegistry();

  const TypeDesc* message(uint16_t number) const;
  const TypeDesc* parameter(uint16_t number) const;
  const TypeDesc* find(std::string_view name) const;  // message or parameter
  const ChoiceDesc* choice(std::string_view name) const;

  const std::vector<const TypeDesc*>& messages() const { return messageList_; }
  const std::vector<const TypeDesc*>& parameters() const { return parameterList_; }
  const std::vector<const ChoiceDesc*>& choices() const { return choiceList_; }

private:
  TypeRegistry();
  struct Storage;
  std::unique_ptr<Storage> storage_;
  std::vector<const TypeDesc*> messageList_;
  std::vector<const TypeDesc*> parameterList_;
  std::vector<const ChoiceDesc*> choiceList_;
  const TypeDesc* messageByNumber_[1024] = {};
  const TypeDesc* parameterByNumber_[2048] = {};
};

}  // namespace llrp
