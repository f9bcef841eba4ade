// Start-up and test hooks of the runtime's console, kept out of runtime.h because only
// the runtime itself and the tests need them.
#pragma once

namespace acctinfo {

// Reads ACCTINFO_CHARSET and chooses the first rendering: ANSI when standard output is a
// terminal, plain text otherwise.
void StartConsoleOutput();
// The last output of the program: the terminal's own attributes back, and everything
// still buffered sent; after ConsoleHungUp, only the attributes and a line end, and
// nothing more of the screen.
void EndConsoleOutput();
// The caller hung up, or the program ends as if the caller had: what is buffered is
// dropped, and so is all that is written from now on.
void ConsoleHungUp();
// Whether the caller's terminal speaks UTF-8 (ACCTINFO_CHARSET), in what it shows and in
// the keys it sends.
bool ConsoleSpeaksUtf8();
// Forgets buffered output, what the terminal was believed to show, and keys typed but
// not yet read.
void ResetConsoleState();
// Forgets keys typed but not yet read; part of ResetConsoleState.
void ResetKeyboardState();

}  // namespace acctinfo
