// The state that the Linux terminal services share between their files: the keyboard
// settings to put back, and whether the caller's input or output has been found gone.
// Only the terminal files and their tests include this header.
//
// Error rule: nothing here fails; a caller who is gone is a state, not an error.
#pragma once

#include <termios.h>

#include <string>

#include "platform/host.h"

namespace acctinfo {

struct LinuxConsole {
  bool rawActive = false;    // standard input is in raw mode and saved holds its settings
  struct termios saved {};   // the settings found at start-up
  bool inputClosed = false;  // end of input or a read error: every later read is Closed
  bool outputBroken = false; // EIO or EPIPE: every later write fails at once
  // What closed the input or broke the output, for the sysop's trace: a few words, and
  // the errno of the call that failed (0 when none did).
  const char* goneBecause = nullptr;
  int goneError = 0;
  // Pauses in a row whose poll failed; past the bound of interrupted calls a pause is
  // slept instead, so that a wait cannot become a busy loop.
  int failedPauses = 0;
  // Standard input has reported a hang-up, an error or a closed descriptor to a pause.
  // Those states last, so a later pause that watched it again would end at once, every
  // time; the hang-up checks between pauses still look at it.
  bool pauseWatchSpent = false;
  // The last pause watched standard input and it reported nothing.
  bool quietAtLastPause = false;
};

LinuxConsole& TheLinuxConsole();

// The settings of raw mode, made from the ones in force: bytes as typed, one at a time,
// nothing echoed, translated or turned into a signal, output sent as written.
struct termios RawKeyboardSettings(const struct termios& original);

void StartLinuxConsole();
void RestoreLinuxConsole();
InputResult ReadLinuxInput(int timeoutMilliseconds);
// A terminating signal has arrived, or standard input shows that the caller's line is gone.
bool LinuxHangupRequested();
// Why the caller counts as gone: the signal, or what closed the input or broke the
// output; empty while the caller is there.
std::string LinuxHangupCause();
// Keeps why the input closed or the output broke, unless a reason is kept already.
void NoteLineGone(const char* why, int error);
bool WriteLinuxOutput(const char* bytes, size_t length);
bool WriteLinuxLastOutput(const char* bytes, size_t length);

// Forgets a closed input or broken output, so that each test starts with a live caller.
void ResetLinuxConsoleForTests();

}  // namespace acctinfo
