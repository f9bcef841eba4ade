// The rules by which the BBS's files are found and accepted, apart from any I/O: folder
// strings as the BBS keeps them (plain prefixes to which a file name is appended
// directly), the names that are tried in their order, and the sizes and versions of the
// configuration that are accepted. OpenBbsFiles decides by these, and so does the
// sysop's check of a node folder, which must come to the same answer without opening
// anything for writing.
//
// Error rule: nothing here fails.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "bbsfiles/layouts.h"
#include "platform/dos/dos_vocabulary.h"

namespace acctinfo {

// Makes a folder string ready for a file name to be appended: empty stays empty, a
// trailing ':' or '\' stays, otherwise a backslash is appended.
void AddBackslash(std::string& path);

// The folder search that finds CONFIG.SL2: ordinary files, read-only ones too.
inline constexpr uint8_t kConfigSearchMask = kAttrReadOnly | kAttrArchive;
// CONFIG.SL2 under a BBS folder prefix, which AddBackslash has made ready.
std::string ConfigFileName(const std::string& bbsPath);
// The BBS folder that REVIV names: its first 60 characters, made ready by AddBackslash.
std::string BbsPathFromReviv(const std::string& reviv);
// A CONFIG.SL2 of any other size, or of a version below 200, is another BBS version's.
inline constexpr int16_t kFirstAcceptedConfigVersion = 200;
bool ConfigSizeAccepted(int64_t bytes);
bool ConfigVersionAccepted(int16_t configVersion);
// More than one node switches region locking on.
bool LockingWanted(int16_t nodeCount);

// The node file's names in the order they are tried: in the data path, then in the BBS
// folder.
std::array<std::string, 2> NodeFileNames(const ConfigRecord& config, const std::string& bbsPath);
// How many node records the open leaves the file with at least: records 0 to the node
// count. A file with fewer whole records is lengthened with zero records up to that.
int32_t NodeRecordsWanted(int16_t nodeCount);

}  // namespace acctinfo
