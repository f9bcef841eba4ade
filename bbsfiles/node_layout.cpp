// NODES.SL2: the status record of one node, of which the door reads who is online.
#include "bbsfiles/layouts.h"
#include "sharedio/little_endian.h"

namespace acctinfo {

namespace {
// NodeRecord, 128 bytes:
//   offset width field
//   0      107   not interpreted
//   107    4     userRecordNumber  int32, counted from 1
//   111    17    not interpreted
constexpr size_t kUserRecordNumberAt = 107;
}  // namespace

NodeRecord DecodeNodeRecord(std::span<const uint8_t> bytes) {
  bytes = FieldBytes(bytes, 0, kNodeRecordSize);
  NodeRecord node;
  node.userRecordNumber = ReadInt32(bytes, kUserRecordNumberAt);
  return node;
}

void EncodeNodeRecord(const NodeRecord& node, std::span<uint8_t> out) {
  out = FieldBytes(out, 0, kNodeRecordSize);
  std::fill(out.begin(), out.end(), uint8_t{0});
  WriteInt32(out, kUserRecordNumberAt, node.userRecordNumber);
}

std::vector<uint8_t> EncodeNodeRecord(const NodeRecord& node) {
  std::vector<uint8_t> bytes(kNodeRecordSize);
  EncodeNodeRecord(node, bytes);
  return bytes;
}

}  // namespace acctinfo
