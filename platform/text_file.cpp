// Reading DOS text files through a buffer of their own; see text_file.h.
#include "platform/text_file.h"

#include "platform/dos/dos_files.h"
#include "platform/runtime.h"
#include "platform/runtime_internal.h"

namespace acctinfo {

namespace {
constexpr char kCtrlZ = 26;

// Makes at least one byte available unless the file has ended. A failed read leaves
// its code; the caller decides.
DosCode Fill(TextFile& file) {
  if (file.bufferPos < file.bufferLength || file.physicalEnd) return 0;
  file.bufferPos = 0;
  file.bufferLength = 0;
  DosTransferResult moved =
      DosReadAt(file.handle, file.fileOffset, file.buffer, kTextBufferBytes);
  if (moved.code != 0) return EndIfHungUp(moved.code);
  file.bufferLength = moved.count;
  file.fileOffset += moved.count;
  // A transfer moves fewer bytes than asked only at the end of the file, so a short one
  // has found the end already, and no read is made to find nothing there.
  if (moved.count < kTextBufferBytes) file.physicalEnd = true;
  return 0;
}

bool HasByte(const TextFile& file) { return file.bufferPos < file.bufferLength; }
char PeekByte(const TextFile& file) { return file.buffer[file.bufferPos]; }
}  // namespace

void AssignText(TextFile& file, const std::string& name) {
  file = TextFile{};
  file.name = name;
}

DosCode OpenTextForReading(TextFile& file) {
  if (file.isOpen) CloseText(file);
  DosOpenResult opened = DosOpenFile(file.name, FileAccess::ReadOnly);
  if (opened.code != 0) return EndIfHungUp(opened.code);
  file.isOpen = true;
  file.handle = opened.handle;
  file.fileOffset = 0;
  file.bufferLength = 0;
  file.bufferPos = 0;
  file.physicalEnd = false;
  return 0;
}

// A read that fails while looking ahead stops the program, as an end-of-file test on a
// DOS text file does.
bool TextAtEnd(TextFile& file) {
  if (!file.isOpen) RunErrorStop(kFileNotOpen, "end-of-file test of " + file.name);
  StopOnIoError(Fill(file), "read", file.name);
  return !HasByte(file) || PeekByte(file) == kCtrlZ;
}

DosCode ReadTextLine(TextFile& file, std::string& line, size_t maxLength) {
  line.clear();
  if (!file.isOpen) return kFileNotOpen;
  for (;;) {
    if (DosCode code = Fill(file); code != 0) return code;
    if (!HasByte(file)) return 0;
    const char c = PeekByte(file);
    if (c == kCtrlZ) return 0;  // left in place: the text ends here
    ++file.bufferPos;
    if (c == '\n') return 0;
    if (c == '\r') {
      if (DosCode code = Fill(file); code != 0) return code;
      if (HasByte(file) && PeekByte(file) == '\n') ++file.bufferPos;
      return 0;
    }
    if (line.size() < maxLength) line.push_back(c);
  }
}

DosCode CloseText(TextFile& file) {
  if (!file.isOpen) return kFileNotOpen;
  file.isOpen = false;
  file.bufferLength = 0;
  file.bufferPos = 0;
  return DosCloseFile(file.handle);
}

}  // namespace acctinfo
