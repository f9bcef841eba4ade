// The message shown below the account status: the caller's main access level chooses a
// file of its own ("ACCTINFO." and the level's number) or, when it has none, the general
// file "ACCTINFO.MES", both in the folder that command-line parameter 2 names. Its
// first eight lines are kept for the screen.
//
// Error rule: the open, reads and close of the chosen file are not tested here; a failure
// ends the program with the runtime-error line and the code as exit code. The probe that
// chooses between the two names is never reported.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/report_state.h"
#include "platform/dos/dos_vocabulary.h"

namespace acctinfo {

inline constexpr size_t kMessageLineLength = 80;

// The folder search that decides whether a level has a file of its own: the archive
// bit alone admits ordinary files, read-only ones too, but no hidden or system file and
// no folder, so a sysop hides a level's file to switch it off.
inline constexpr uint8_t kLevelFileProbeMask = kAttrArchive;

// Chooses the file for a main access level under a message folder prefix, as the door
// line's parameter 2 gives it, reads its lines and answers the name of the file read.
std::string LoadLevelMessageFrom(const std::string& messagePath, int16_t mainLevel);
// The same under parameter 2 of this run's command line.
void LoadLevelMessageFor(int16_t mainLevel);
// The same for the caller in CallerRecord; the status screen calls it once.
void LoadLevelMessage();

}  // namespace acctinfo
