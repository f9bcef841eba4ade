// Reading and writing the fields of the records in the BBS's shared files: little-endian
// integers and length-prefixed strings at fixed offsets, for the layout decoders and
// encoders only (the shared file's header here, the BBS's records in bbsfiles).
//
// Error rule: none of these fails. A field that the bytes do not wholly hold reads as
// zero or empty and is not written; a string is never read or written past the number
// of characters its field leaves it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace acctinfo {

// The part of `bytes` from `offset` on, at most `count` long; empty when `offset` lies
// at or past the end.
inline std::span<const uint8_t> FieldBytes(std::span<const uint8_t> bytes, size_t offset,
                                           size_t count) {
  if (offset >= bytes.size()) return {};
  return bytes.subspan(offset, std::min(count, bytes.size() - offset));
}
inline std::span<uint8_t> FieldBytes(std::span<uint8_t> bytes, size_t offset, size_t count) {
  if (offset >= bytes.size()) return {};
  return bytes.subspan(offset, std::min(count, bytes.size() - offset));
}

inline bool Holds(size_t size, size_t offset, size_t width) {
  return offset <= size && width <= size - offset;
}

inline uint32_t ReadUnsigned(std::span<const uint8_t> bytes, size_t offset, size_t width) {
  if (!Holds(bytes.size(), offset, width)) return 0;
  uint32_t value = 0;
  for (size_t i = width; i-- > 0;) value = (value << 8) | bytes[offset + i];
  return value;
}

inline uint8_t ReadUint8(std::span<const uint8_t> bytes, size_t offset) {
  return static_cast<uint8_t>(ReadUnsigned(bytes, offset, 1));
}
inline uint16_t ReadUint16(std::span<const uint8_t> bytes, size_t offset) {
  return static_cast<uint16_t>(ReadUnsigned(bytes, offset, 2));
}
// Two's complement, as the BBS stores them: 0x8000 is -32768.
inline int16_t ReadInt16(std::span<const uint8_t> bytes, size_t offset) {
  return static_cast<int16_t>(ReadUint16(bytes, offset));
}
inline int32_t ReadInt32(std::span<const uint8_t> bytes, size_t offset) {
  return static_cast<int32_t>(ReadUnsigned(bytes, offset, 4));
}

// A string of at most `maxChars` characters whose length byte stands at `offset`. A
// length byte beyond `maxChars` comes from a damaged file and is cut to the field.
inline std::string ReadString(std::span<const uint8_t> bytes, size_t offset, size_t maxChars) {
  if (!Holds(bytes.size(), offset, 1)) return {};
  const size_t length = std::min<size_t>(bytes[offset], maxChars);
  if (!Holds(bytes.size(), offset + 1, length)) return {};
  const auto text = bytes.subspan(offset + 1, length);
  return std::string(text.begin(), text.end());
}

inline void WriteUnsigned(std::span<uint8_t> bytes, size_t offset, size_t width,
                          uint32_t value) {
  if (!Holds(bytes.size(), offset, width)) return;
  for (size_t i = 0; i < width; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

inline void WriteUint8(std::span<uint8_t> bytes, size_t offset, uint8_t value) {
  WriteUnsigned(bytes, offset, 1, value);
}
inline void WriteUint16(std::span<uint8_t> bytes, size_t offset, uint16_t value) {
  WriteUnsigned(bytes, offset, 2, value);
}
inline void WriteInt16(std::span<uint8_t> bytes, size_t offset, int16_t value) {
  WriteUnsigned(bytes, offset, 2, static_cast<uint16_t>(value));
}
inline void WriteInt32(std::span<uint8_t> bytes, size_t offset, int32_t value) {
  WriteUnsigned(bytes, offset, 4, static_cast<uint32_t>(value));
}

// Cuts `text` to `maxChars`; writes nothing unless the whole field fits in `bytes`.
inline void WriteString(std::span<uint8_t> bytes, size_t offset, std::string_view text,
                        size_t maxChars) {
  const size_t length = std::min(text.size(), maxChars);
  if (!Holds(bytes.size(), offset, 1 + length)) return;
  bytes[offset] = static_cast<uint8_t>(length);
  std::copy_n(text.begin(), length, bytes.begin() + static_cast<std::ptrdiff_t>(offset + 1));
}

}  // namespace acctinfo
