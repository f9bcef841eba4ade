// The records of the BBS files: the one configuration record, and the node and chat
// records addressed by byte position in files opened with record size 1.
#include <algorithm>
#include <array>

#include "bbsfiles/bbs_files.h"
#include "bbsfiles/bbs_path.h"
#include "bbsfiles/bbs_records.h"
#include "platform/runtime.h"
#include "sharedio/retry.h"

namespace acctinfo {

namespace {
constexpr int32_t kNodeBytes = static_cast<int32_t>(kNodeRecordSize);
constexpr int32_t kChatBytes = static_cast<int32_t>(kChatRecordSize);

// The size of a file open with record size 1; a file of 2 GiB or more is given as the
// largest size the count holds, which is more records than any node count.
int32_t FileBytes(RecordFile& file) {
  int32_t bytes = 0;
  StopOnIoError(FileSizeInRecords(file, bytes), "size", file.name);
  return bytes;
}

// Whole records only: a partial record at the end is counted out, so the next record
// written starts where the last whole one ends.
int32_t WholeRecords(RecordFile& file, int32_t recordSize) {
  return FileBytes(file) / recordSize;
}

// A count for the int16 record numbers of the node and chat files: a file holding more
// records than that is long enough for every node there can be.
int16_t CountAsInt16(int32_t records) {
  return records > INT16_MAX ? INT16_MAX : static_cast<int16_t>(records);
}

// The zero records from the end of the last whole record (of a file `bytes` long) up to
// and including record wanted - 1, in one piece, which the host writes only while the
// file is still that size: a record that another node appended meanwhile must not
// become zeros. True when they are there, or when no record was missing.
bool FillZeroRecords(RecordFile& file, int32_t recordSize, int32_t wanted, int32_t bytes) {
  const int32_t first = bytes / recordSize;
  if (first >= wanted) return true;
  return FillWithZeros(file, int64_t{first} * recordSize, int64_t{wanted} * recordSize, bytes);
}

// The missing records go first in one piece (FillZeroRecords). A size that moved may
// mean that this handle still sees the file as it was at its open (another node
// appended since), so its size is brought up to date, as a read past it would, and a
// handle that lagged tries the piece once more from the file's true end.
//
// When the piece cannot be had at once (another node's lock over it, a size that moved,
// a full disk, a failed write) the records are written one by one, with the retries,
// waits and reports of every shared write. The size is then taken again before every
// record: another node may be lengthening the same file, and a record it has already
// written past our old end must not become zeros. Each record written lies past the one
// before, so the loop ends after at most nodeCount + 1 writes whatever the file's size
// says meanwhile.
template <typename WriteZeroRecord>
void Lengthen(RecordFile& file, int32_t recordSize, int16_t nodeCount, WriteZeroRecord write) {
  const int32_t wanted = NodeRecordsWanted(nodeCount);
  const int32_t bytes = FileBytes(file);
  if (FillZeroRecords(file, recordSize, wanted, bytes)) return;
  ResyncFileSize(file);
  const int32_t caughtUp = FileBytes(file);
  if (caughtUp != bytes && FillZeroRecords(file, recordSize, wanted, caughtUp)) return;
  for (int32_t n = caughtUp / recordSize; n < wanted;
       n = std::max(n + 1, WholeRecords(file, recordSize))) {
    write(static_cast<int16_t>(n));
  }
}
}  // namespace

void ReadConfigRecord() {
  BbsFiles.config = ConfigRecord{};
  RecordFile& file = BbsFiles.configFile;
  std::array<uint8_t, kConfigRecordSize> bytes{};
  StopOnIoError(SeekRecord(file, 0), "seek", file.name);
  StopOnIoError(ReadRecords(file, bytes.data(), 1), "read", file.name);
  BbsFiles.config = DecodeConfigRecord(bytes);
}

void ReadNodeRecord(NodeRecord& buffer, int16_t node) {
  std::array<uint8_t, kNodeRecordSize> bytes{};
  ReadBlockRetry(BbsFiles.nodeFile, bytes.data(), node * kNodeBytes, kNodeBytes);
  buffer = DecodeNodeRecord(bytes);
}

void ReadNodeRecordAsLengthened(NodeRecord& buffer, int16_t node, int16_t nodeCount) {
  // The lengthening writes zeros over the records from the last whole one's end up to
  // and including nodeCount, a partial record at the end among them (see Lengthen).
  const int32_t whole = WholeRecords(BbsFiles.nodeFile, kNodeBytes);
  if (node >= whole && node < NodeRecordsWanted(nodeCount)) {
    const std::array<uint8_t, kNodeRecordSize> zeros{};
    buffer = DecodeNodeRecord(zeros);
    return;
  }
  ReadNodeRecord(buffer, node);
}

void WriteNodeRecord(const NodeRecord& buffer, int16_t n) {
  std::array<uint8_t, kNodeRecordSize> bytes{};
  EncodeNodeRecord(buffer, bytes);
  WriteBlockRetry(BbsFiles.nodeFile, bytes.data(), n * kNodeBytes, kNodeBytes);
}

int16_t NodeRecordCount() {
  return CountAsInt16(WholeRecords(BbsFiles.nodeFile, kNodeBytes));
}

void WriteChatRecord(const uint8_t* buffer, int16_t n) {
  WriteBlockRetry(BbsFiles.chatFile, buffer, n * kChatBytes, kChatBytes);
}

int16_t ChatRecordCount() {
  return CountAsInt16(WholeRecords(BbsFiles.chatFile, kChatBytes));
}

void LengthenNodeFile(int16_t nodeCount) {
  const NodeRecord zero{};
  Lengthen(BbsFiles.nodeFile, kNodeBytes, nodeCount,
           [&](int16_t n) { WriteNodeRecord(zero, n); });
}

void LengthenChatFile(int16_t nodeCount) {
  const std::array<uint8_t, kChatRecordSize> zero{};
  Lengthen(BbsFiles.chatFile, kChatBytes, nodeCount,
           [&](int16_t n) { WriteChatRecord(zero.data(), n); });
}

}  // namespace acctinfo
