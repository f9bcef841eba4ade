// The one form in which the program reports a failed operation on a shared file: the
// operation's word, the DOS or runtime code and the file's name as the program formed
// it, on a line of its own. A failed transfer cannot be gone round, so READ and WRITE
// reports end the program; a lock that could not be taken or given back is only reported.
//
// Error rule: ReportFileError ends the program with exit code 2 for Read and Write and
// returns for Lock and Unlock. FileNameOf does not fail.
#pragma once

#include <cstdint>
#include <string>

#include "platform/record_file.h"

namespace acctinfo {

// The failed operation, in the order of its report words.
enum class FileErrorKind : uint8_t { Lock = 0, Unlock = 1, Read = 2, Write = 3 };

inline constexpr int kFileErrorExitCode = 2;

// "LOCK", "UNLOCK", "READ" or "WRITE".
const char* FileErrorWord(FileErrorKind kind);

// The name the file variable received, up to its first NUL and at most 255 characters.
std::string FileNameOf(const RecordFile& file);

// "READ Error 5 on file C:\BBS\USER.SL2" and CR LF.
void ReportFileError(const RecordFile& file, FileErrorKind kind, DosCode code);
// That line's text, without its line end, for a file of that name.
std::string FileErrorLine(FileErrorKind kind, DosCode code, const std::string& fileName);

}  // namespace acctinfo
