// DOS text files, read-only: lines end at CR, CR LF or LF, a Ctrl-Z or the physical end
// ends the text, and of a long line only the first characters asked for are kept. Files
// edited on Linux end their lines with LF alone.
//
// Error rule: the open, line read and close return their DOS or runtime error code (0
// for success, 103 file not open) and keep no I/O result. The end-of-file test reads
// ahead, and a failure of that read ends the program with the runtime-error line. An
// open or read that a hang-up interrupted ends the program on the hang-up road instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/dos/dos_vocabulary.h"

namespace acctinfo {

// A text file reads ahead this many bytes at a time.
inline constexpr uint32_t kTextBufferBytes = 4096;

struct TextFile {
  std::string name;
  bool isOpen = false;
  uint16_t handle = 0;
  int64_t fileOffset = 0;        // where the next buffer load starts
  char buffer[kTextBufferBytes];  // bytes read ahead, bufferLength of them
  uint32_t bufferLength = 0;
  uint32_t bufferPos = 0;
  bool physicalEnd = false;
};

void AssignText(TextFile& file, const std::string& name);
DosCode OpenTextForReading(TextFile& file);  // read-only, whatever the open mode
// True at the physical end or at a Ctrl-Z.
bool TextAtEnd(TextFile& file);
// The next line: up to CR, CR LF or LF; its first maxLength characters are kept and the
// rest of the line passed over.
DosCode ReadTextLine(TextFile& file, std::string& line, size_t maxLength);
DosCode CloseText(TextFile& file);

}  // namespace acctinfo
