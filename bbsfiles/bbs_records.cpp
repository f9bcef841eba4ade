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

// The end of the file as its reads show it, looked for up to `enough` bytes: the size
// the handle tells, and past it whatever bytes a read still finds, read to the end of
// one record at a time so that another node's lock on a later record holds up only the
// read that reaches it. A file system may tell a size that its own reads contradict
// (attributes that under-report the file, as a server's or a FUSE file system's can);
// taken for the end, it would have the zeros of the lengthening written over other
// nodes' records. Where reads stop at the size told (a page cache that caps them),
// nothing more is found. The reads serve the lengthening's writes: one that fails ends
// the program with the WRITE report, before the record it guards is written.
int32_t EndShownByReads(RecordFile& file, int32_t recordSize, int32_t enough) {
  std::array<uint8_t, std::max(kNodeRecordSize, kChatRecordSize)> piece{};
  int32_t end = FileBytes(file);
  while (end < enough) {
    const int32_t recordEnd = std::min(enough, (end / recordSize + 1) * recordSize);
    const uint16_t asked = static_cast<uint16_t>(recordEnd - end);
    const uint16_t got = ReadBlockUpToEnd(file, piece.data(), end, asked, FileErrorKind::Write);
    end += got;
    if (got < asked) break;
  }
  return end;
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

// The missing records go first in one piece (FillZeroRecords), which the host makes
// only where a read shows nothing past the size told. Whenever the piece cannot be had,
// the end is taken from the reads (EndShownByReads): a size that its reads contradict
// counts for nothing. A size that moved may mean that this handle still sees the file
// as it was at its open (another node appended since), so its size is brought up to
// date, as a read past it would, and a handle that lagged tries the piece once more
// from the file's true end.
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
  const int32_t enough = wanted * recordSize;
  const int32_t bytes = FileBytes(file);
  if (FillZeroRecords(file, recordSize, wanted, bytes)) return;
  ResyncFileSize(file);
  const int32_t caughtUp = EndShownByReads(file, recordSize, enough);
  if (caughtUp != bytes && FillZeroRecords(file, recordSize, wanted, caughtUp)) return;
  for (int32_t n = caughtUp / recordSize; n < wanted;
       n = std::max(n + 1, EndShownByReads(file, recordSize, enough) / recordSize)) {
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
