#include "compiler/option_registers.h"

namespace trelvani {
namespace {

struct RegisterEntry {
  int id;
  std::size_t firstWord;
  std::size_t byteLength;  // 0: a register of a single word
  std::int32_t bias;
  const char* defaultText;  // per-character bias of a text register, or null
};

// Registers 0 to 3 keep their place in the word layout; nothing sets or reads them.
constexpr RegisterEntry kRegisters[] = {
    {0, 0, 0, 18, nullptr},
    {1, 1, 30, 0, "@Y/@M/@D @h:@m:@s @TdC"},
    {2, 16, 0, 0, nullptr},
    {3, 17, 0, 0, nullptr},
    {REG_ENCODE, 18, 0, 0, nullptr},
    {REG_STOPBITS, 19, 0, 0, nullptr},
    {REG_EX_IN_12, 20, 0, 0, nullptr},
    {REG_EX_IN_34, 21, 0, 0, nullptr},
    {REG_OMIT_COUNT, 22, 0, 0, nullptr},
    {REG_OMIT_DATA, 23, 10, 0, nullptr},
    {REG_LFEXT, 28, 4, 0, "LOG"},
};

const RegisterEntry* FindRegister(int id) {
  for (const RegisterEntry& entry : kRegisters) {
    if (entry.id == id) return &entry;
  }
  return nullptr;
}

// Character i of a register's default text, padded with zeros.
std::uint8_t DefaultChar(const RegisterEntry& entry, std::size_t i) {
  if (entry.defaultText == nullptr) return 0;
  for (std::size_t k = 0; k <= i; ++k) {
    if (entry.defaultText[k] == '\0') return 0;
  }
  return static_cast<std::uint8_t>(entry.defaultText[i]);
}

// Text registers pack two characters to a word, the first in the high byte.
std::size_t TextWord(const RegisterEntry& entry, std::size_t i) {
  return entry.firstWord + i / 2;
}
std::size_t TextByteInWord(std::size_t i) {
  return i % 2 == 0 ? 1 : 0;
}

}  // namespace

std::uint8_t OptionRegisters::LoadByte(std::size_t wordIndex, std::size_t byteIndex) const {
  return static_cast<std::uint8_t>(LoadWord(wordIndex) >> (8 * byteIndex));
}

void OptionRegisters::StoreByte(std::size_t wordIndex, std::size_t byteIndex, std::uint8_t value) {
  const unsigned shift = 8 * static_cast<unsigned>(byteIndex);
  const auto kept = static_cast<std::uint16_t>(LoadWord(wordIndex) & ~(0xFFu << shift));
  StoreWord(wordIndex, static_cast<std::uint16_t>(kept | (value << shift)));
}

bool OptionRegisters::SetRegisterWord(int id, std::uint32_t value) {
  const RegisterEntry* entry = FindRegister(id);
  if (entry == nullptr) return false;
  StoreWord(entry->firstWord, static_cast<std::uint16_t>(value - static_cast<std::uint32_t>(entry->bias)));
  return true;
}

bool OptionRegisters::GetRegisterWord(int id, std::uint32_t& value) const {
  const RegisterEntry* entry = FindRegister(id);
  if (entry == nullptr) return false;
  value = LoadWord(entry->firstWord) + static_cast<std::uint32_t>(entry->bias);
  return true;
}

std::uint32_t OptionRegisters::Word(int id) const {
  std::uint32_t value = 0;
  GetRegisterWord(id, value);
  return value;
}

bool OptionRegisters::SetRegisterText(int id, const char* text, std::size_t count) {
  const RegisterEntry* entry = FindRegister(id);
  if (entry == nullptr || text == nullptr) return false;
  for (std::size_t i = 0; i < entry->byteLength; ++i) {
    const auto source = i < count ? static_cast<std::uint8_t>(text[i]) : std::uint8_t{0};
    StoreByte(TextWord(*entry, i), TextByteInWord(i), static_cast<std::uint8_t>(source - DefaultChar(*entry, i)));
  }
  return count <= entry->byteLength;
}

bool OptionRegisters::GetRegisterText(int id, char* buffer, std::size_t capacity) const {
  const RegisterEntry* entry = FindRegister(id);
  if (entry == nullptr || buffer == nullptr) return false;
  for (std::size_t i = 0; i < entry->byteLength; ++i) {
    if (i >= capacity) return false;
    const auto stored = LoadByte(TextWord(*entry, i), TextByteInWord(i));
    buffer[i] = static_cast<char>(static_cast<std::uint8_t>(stored + DefaultChar(*entry, i)));
  }
  if (entry->byteLength < capacity) buffer[entry->byteLength] = '\0';
  return true;
}

bool OptionRegisters::CopyRegisterBytes(int id, const std::uint8_t* bytes, std::size_t offset, std::size_t count) {
  const RegisterEntry* entry = FindRegister(id);
  if (entry == nullptr || bytes == nullptr) return false;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = offset + i;
    if (at >= entry->byteLength) return false;
    StoreByte(entry->firstWord + at / 2, at % 2, bytes[i]);
  }
  return true;
}

bool OptionRegisters::GetRegisterBytes(int id, std::uint8_t* buffer) const {
  const RegisterEntry* entry = FindRegister(id);
  if (entry == nullptr || buffer == nullptr) return false;
  for (std::size_t at = 0; at < entry->byteLength; ++at) buffer[at] = LoadByte(entry->firstWord + at / 2, at % 2);
  return true;
}

namespace {
int ExRegister(int n) {
  return n <= 2 ? REG_EX_IN_12 : REG_EX_IN_34;
}
unsigned ExShift(int n) {
  return n % 2 == 1 ? 0 : 4;
}
bool IsExInput(int n) {
  return n >= 1 && n <= 4;
}
}  // namespace

bool OptionRegisters::SetExInput(int n, unsigned value) {
  if (!IsExInput(n)) return false;
  const unsigned shift = ExShift(n);
  const std::uint32_t otherNibble = Word(ExRegister(n)) & (0xF0u >> shift);
  return SetRegisterWord(ExRegister(n), otherNibble | ((value & 0xFu) << shift));
}

bool OptionRegisters::TestExInput(int n, unsigned value) const {
  if (!IsExInput(n)) return false;
  return ((Word(ExRegister(n)) >> ExShift(n)) & 0xFu) == value;
}

bool OptionRegisters::IsOmittedByte(std::uint8_t byte) const {
  const std::uint32_t count = Word(REG_OMIT_COUNT);
  std::uint8_t values[kMaxOmittedBytes];
  GetRegisterBytes(REG_OMIT_DATA, values);
  for (std::size_t i = 0; i < count && i < kMaxOmittedBytes; ++i) {
    if (values[i] == byte) return true;
  }
  return false;
}

void ResetScriptSettings(OptionRegisters& registers) {
  registers.SetRegisterWord(REG_ENCODE, 0);
  registers.SetRegisterWord(REG_STOPBITS, 1);
  registers.SetRegisterWord(REG_EX_IN_12, 0);
  registers.SetRegisterWord(REG_EX_IN_34, 0);
  registers.SetRegisterWord(REG_OMIT_COUNT, 0);
  registers.SetRegisterText(REG_LFEXT, "LOG", 4);
}

}  // namespace trelvani
