// The run-time services that the rest of the program is written against: the console and
// keyboard of the caller, the command line and environment, the folder search, the
// heap, the DOS date, and the end of the program with its chain of exit handlers, with
// the record and text files of record_file.h and text_file.h and the DOS words of
// dos_vocabulary.h; the PC's interrupts are pc_services.h's. These are portable; each
// reaches the outside world only through the DOS rules of platform/dos and the host of
// host.h below them, which the layers above do not see.
//
// Error rule: every file operation returns its DOS or runtime error code (0 for success,
// 100 short read, 101 short write, 103 file not open); the record-file operations also
// keep it for ReadAndClearIoResult(). A caller that does not test a code passes it to
// StopOnIoError(), which ends the program with the runtime-error line. Console, keyboard
// and PC services do not fail: a caller who is gone (end of input, a broken line, a
// hang-up signal) ends the program with exit code 1, exit handlers run, and so does a
// file operation that a hang-up interrupted.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos/dos_vocabulary.h"
#include "platform/record_file.h"
#include "platform/text_file.h"

namespace acctinfo {

// ---- Start-up -------------------------------------------------------------------------

// Starts the PC's clocks and binds the console to the caller's terminal: raw keyboard,
// hang-up signals, the rendering chosen by whether standard output is a terminal. The
// first start-up step.
void StartRuntime();

// ---- Numbers --------------------------------------------------------------------------

// Decimal, no leading blanks or zeros, "-" in front when negative: the one form in which
// the program writes a number, on the screen, in its file names and in its error lines.
std::string IntToStr(int64_t value);

// ---- Console output -------------------------------------------------------------------

enum class ConsoleRendering : uint8_t { Ansi, PlainText };

void ConsoleWrite(std::string_view text);  // characters in the DOS character set
// Text read from the BBS's files, or naming them: no byte of it reaches the terminal as
// a control character (see EncodeField).
void ConsoleWriteField(std::string_view text);
void ConsoleWriteChar(char c);
void ConsoleWriteNumber(int32_t value);  // as IntToStr writes it
void ConsoleWriteLineEnd();              // CR LF
void ConsoleClearScreen();               // cleared in the current colours, cursor home
void ConsoleSetForeground(uint8_t colour);  // PC text colours 0 to 15
void ConsoleSetBackground(uint8_t colour);  // 0 to 7
// Turns the console's direct video off: from here on output goes to the caller's
// terminal through the BIOS, in colour (ANSI) or as plain text.
void ConsoleUseBiosOutput(ConsoleRendering rendering);
void ConsoleFlush();

// ---- Keyboard -------------------------------------------------------------------------

bool KeyWaiting();        // never waits
uint8_t ReadKeyCode();    // waits; no echo; an extended key gives 0, then its scan code
std::string ReadInputLine();  // echoed, backspace edits, ends at CR or LF

// ---- Command line and environment -----------------------------------------------------

std::string CommandLineParameter(int n);  // 1-based; empty when absent; at most 255
std::string EnvironmentValue(const std::string& name);  // empty when not set

// ---- Folder search --------------------------------------------------------------------

struct FoundFile {
  DosCode code;  // 0 when a file was found
  int64_t size;
};
FoundFile FindFirstFile(const std::string& name, uint8_t attributeMask);

// ---- Record files ----------------------------------------------------------------------

// Whether the name leads to the very file that the file variable has open (on Linux the
// same device and inode), so that what was read through it need not be read again; false
// for a file variable that is not open, or a name that leads nowhere. Leaves no I/O
// result.
bool NameLeadsToOpenFile(const std::string& name, const RecordFile& file);
// Whether two open file variables have one file open, by what their opens saw: no look
// at the disk. False when either is not open.
bool OpenFilesAreOne(const RecordFile& file, const RecordFile& other);

// Ends the program with the runtime-error line when code is not 0, naming the operation
// ("open", "read", ...) and the file.
void StopOnIoError(DosCode code, const char* operation, const std::string& fileName);

// ---- Heap -----------------------------------------------------------------------------

void* HeapGet(size_t bytes);  // a heap that cannot supply it stops with runtime error 203
void HeapFree(void* block);

// ---- Date -----------------------------------------------------------------------------

CalendarDate GetDosDate();
// The machine's clock is never changed: the date is kept inside the process.
void SetDosDate(const CalendarDate& date);

// ---- End of the program ---------------------------------------------------------------

using ExitHandler = void (*)();
ExitHandler CurrentExitHandler();
void SetExitHandler(ExitHandler handler);

// Runs the exit handlers, newest first, each handing on to the one it replaced, then
// returns the code to the BBS.
[[noreturn]] void EndProgram(int code);
// "Runtime error NNN at <operation> of <file>." and the code as exit code; cause is what
// the sysop's trace names (the location itself when empty).
[[noreturn]] void RunErrorStop(DosCode code, const std::string& location,
                               const std::string& cause = std::string());
// That line's text, without its line end.
std::string RunErrorLine(DosCode code, const std::string& location);
// The caller is gone: the hang-up is traced, and the program ends with exit code 1.
[[noreturn]] void HangupStop();

// ---- The sysop's trace ----------------------------------------------------------------

// One line in the system log for a stop other than a normal end: the node's folder, the
// exit code, the line the caller saw and the cause. A run traces one stop, its first:
// whatever a stop meets on its way out belongs to it. Nothing when ACCTINFO_SYSLOG is
// "off". A stop calls it before it writes its line.
void TraceStop(int exitCode, std::string_view callerLine, const std::string& cause);
// The cause of a failed operation ("open", "read", ...) on a file, as the trace names it:
// the operation, the file's path on this machine, the code and what it means, the host's
// error behind it when the last failure of the DOS services was that one on that file,
// and a drive variable that is not set. Code 0 takes the code of that last failure; a
// failure kept from before may be given instead of the last one.
std::string FileFailureCause(const char* operation, const std::string& fileName, DosCode code,
                             const DosFailure& failure = LastDosFailure());
// The file's path on this machine, as the DOS services map its name, made absolute.
std::string HostPathOfFile(const std::string& fileName);

}  // namespace acctinfo
