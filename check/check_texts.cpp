// The check's words; see check_texts.h.
#include "check/check_texts.h"

#include <cerrno>
#include <cstring>

namespace acctinfo {

namespace {

// Each remedy is a whole sentence that CauseOf hands out unchanged, so it must read well on its
// own. This one stands only in the look-up column of EACCES: looking at a name needs search
// permission on the folders before it, not permission on the file itself.
constexpr const char* kSearchFix =
    "Give the user the BBS runs doors as search permission on every folder on the way to it.";
// The remedy of EPERM for looking and for reading. Opening for writing has a longer text in the
// table, because an immutable or append-only attribute refuses that open while it lets a plain
// read through.
constexpr const char* kPolicyFix =
    "Check the security policy (AppArmor, SELinux) for the user the BBS runs doors as.";
constexpr const char* kLinkFix = "Make each symbolic link on the way lead to a real file or folder.";
constexpr const char* kShorterFix = "Use a shorter path.";
constexpr const char* kDiskFix =
    "Check the disk and the mount (dmesg; for a network share, its server), then run the check "
    "again.";
constexpr const char* kRemountFix = "Mount the share again.";
constexpr const char* kNetworkFix = "Check the mount and its server, then run the check again.";
constexpr const char* kOwnLimitFix =
    "Raise the limit of open files for the BBS and its doors (ulimit -n).";
constexpr const char* kSystemLimitFix =
    "Raise the system's limit of open files (fs.file-max), or end programs that hold many.";
constexpr const char* kMemoryFix = "Free some memory, then run the check again.";
constexpr const char* kLeaseFix = "Run the check again once that program has let go of it.";
constexpr const char* kFileFix = "Put a file in its place.";
constexpr const char* kSizeFix = "Check that it is the file it should be: the BBS's files are small.";

// One row per errno that looking at a name, entering a folder or opening a file can
// give. The remedy of a row may depend on what was being done; an empty one leaves the
// finding's own. An errno of no row is told in the system's words, with the remedy of
// the last resort.
struct CauseRow {
  // The key of the row. CauseOf takes the first row that matches, so a second row for the same
  // number would have no effect; on Linux that includes EWOULDBLOCK, which is the same number as
  // EAGAIN.
  int error;
  // A phrase without capital or full stop: CauseOf puts the system's words in brackets after it,
  // and PathProblem sets it behind a colon.
  const char* why;
  const char* lookUpFix;     // looking at a name, entering the node folder
  const char* readWriteFix;  // opening for reading and writing
  const char* readFix;       // opening for reading
};

// The three remedies of a row have the same type, so swapped columns compile without complaint.
// Fill all of them: one left out would be a null pointer, and CauseOf makes a std::string from the
// one it picks, which null does not allow.
constexpr CauseRow kCauses[] = {
    {ENOENT, "no such file", "", "", ""},
    {ENOTDIR, "a name on the way is a file, not a folder", "", "", ""},
    {EISDIR, "it is a folder, not a file", "", "", ""},
    {EACCES, "no permission for the user it runs as", kSearchFix,
     "Give the user the BBS runs doors as read and write permission on it.",
     "Give the user the BBS runs doors as read permission on it."},
    {EPERM, "refused by the file's attributes or the system's security policy", kPolicyFix,
     "The file is immutable or append-only (see lsattr), or the security policy refuses it: "
     "the door opens it for reading and writing, so take the attribute off (chattr -i -a) "
     "or change the policy.",
     kPolicyFix},
    {EROFS, "its file system is mounted read-only", "",
     "Mount it read/write: the door opens the BBS's files for reading and writing.", ""},
    {ELOOP, "a loop of symbolic links", kLinkFix, kLinkFix, kLinkFix},
    {ENAMETOOLONG, "the name is too long for the file system", kShorterFix, kShorterFix,
     kShorterFix},
    {EIO, "the disk or the mount failed", kDiskFix, kDiskFix, kDiskFix},
    {ESTALE, "the network share does not recognise the file's handle (a stale handle)",
     kRemountFix, kRemountFix, kRemountFix},
    {ETIMEDOUT, "the network share does not answer", kNetworkFix, kNetworkFix, kNetworkFix},
    {ENOTCONN, "the file system's connection is gone", kNetworkFix, kNetworkFix, kNetworkFix},
    {EHOSTDOWN, "the network share's server is down", kNetworkFix, kNetworkFix, kNetworkFix},
    {EHOSTUNREACH, "the network share's server cannot be reached", kNetworkFix, kNetworkFix,
     kNetworkFix},
    {ECONNREFUSED, "the network share's server refuses the connection", kNetworkFix,
     kNetworkFix, kNetworkFix},
    {EMFILE, "this process has too many files open", kOwnLimitFix, kOwnLimitFix, kOwnLimitFix},
    {ENFILE, "the system has too many files open", kSystemLimitFix, kSystemLimitFix,
     kSystemLimitFix},
    {ENOMEM, "the system is out of memory", kMemoryFix, kMemoryFix, kMemoryFix},
    {EAGAIN, "another program holds a lease on it", "", kLeaseFix, kLeaseFix},
    {ETXTBSY, "it is a program that is running", "",
     "Put the BBS's file in its place, not a program.", ""},
    {ENXIO, "it is a device or a socket, not a file", kFileFix, kFileFix, kFileFix},
    {ENODEV, "it is a device that is not there", kFileFix, kFileFix, kFileFix},
    {EOVERFLOW, "it is too large for the system to open", kSizeFix, kSizeFix, kSizeFix},
    {EFBIG, "it is too large for the system to open", kSizeFix, kSizeFix, kSizeFix},
};

constexpr const char* kLastResort = "Check the file and the file system that holds it.";

}  // namespace

// Zero is caught first because strerror would describe it as a success, which misleads in a
// finding about a failure. The result is a copy, so a later strerror call cannot change it.
std::string ErrnoText(int error) { return error == 0 ? "no error given" : std::strerror(error); }

// EACCES with Attempt::ReadWrite, for example, gives "no permission for the user it runs as
// (Permission denied)" and the remedy about read and write permission.
Cause CauseOf(int error, Attempt attempt) {
  for (const CauseRow& row : kCauses) {
    if (row.error != error) continue;
    // LookUp and Enter both keep this remedy. A value added to Attempt would get it too, unless it
    // is given a line of its own below.
    const char* fix = row.lookUpFix;
    if (attempt == Attempt::ReadWrite) fix = row.readWriteFix;
    if (attempt == Attempt::Read) fix = row.readFix;
    return {std::string(row.why) + " (" + ErrnoText(error) + ")", fix};
  }
  // The system's words stand alone here, without brackets, as there is no wording of the check's
  // own to put before them. Error 0 has no row either and ends here as "no error given".
  return {ErrnoText(error), kLastResort};
}

std::string DosCodeText(DosCode code) {
  const char* meaning = nullptr;
  switch (code) {
    case kInvalidFunction: meaning = "no file sharing"; break;
    case kFileNotFound: meaning = "file not found"; break;
    case kPathNotFound: meaning = "path not found"; break;
    case kTooManyOpenFiles: meaning = "too many open files"; break;
    case kAccessDenied: meaning = "access denied"; break;
    case kInvalidHandle: meaning = "invalid handle"; break;
    case kInsufficientMemory: meaning = "out of memory"; break;
    case kWriteFault: meaning = "write fault"; break;
    case kReadFault: meaning = "read fault"; break;
    case kSharingViolation: meaning = "sharing violation"; break;
    case kLockViolation: meaning = "lock violation"; break;
    case kSharingBufferOverflow: meaning = "out of locks"; break;
    case kShortRead: meaning = "the file ends too soon"; break;
    default: meaning = "DOS error"; break;
  }
  // The number follows every meaning, so a code that only the default case catches can still be
  // told apart: 99 would read "DOS error (99)".
  return std::string(meaning) + " (" + std::to_string(code) + ")";
}

// The caller must already know that the name is not what was wanted. The kind alone picks the
// words, so a regular file is told as "not a folder" even where a file was expected.
std::string PathProblem(const PathFacts& path) {
  switch (path.kind) {
    case PathKind::Missing: return "is not there";
    case PathKind::Folder: return "is a folder, not a file";
    case PathKind::RegularFile: return "is a file, not a folder";
    case PathKind::OtherFile:
      return "is neither a file nor a folder (a FIFO, a device or a socket)";
    case PathKind::DanglingLink:
      return "is a symbolic link to " + path.linkTarget + ", which does not exist";
    case PathKind::NotReachable:
      // Only the reason is used and the remedy is dropped; the attempt affects nothing but the
      // remedy.
      return "cannot be looked at: " + CauseOf(path.error, Attempt::LookUp).why;
  }
  // Reached only by a kind that no case above names; the switch has no default, so a compiler can
  // warn when a new kind is not handled.
  return "";
}

std::string LockHolderText(const LockHolderFacts& holder) {
  // Without a holder seen, none of the other fields is read.
  if (!holder.seen) {
    return "another program held a lock on them (a flock, as a DOS emulator takes one, or a "
           "lock it has let go of since)";
  }
  std::string text = "bytes " + std::to_string(holder.start) + " to ";
  // The last byte is inclusive: start 0 and length 12 give 0 + 12 - 1 = 11. Length 0 is the lock
  // interface's way of saying up to the end of the file, however far it grows; put through the
  // same sum it would give a last byte before the first.
  text += holder.length == 0 ? std::string("the end") : std::to_string(holder.start + holder.length - 1);
  text += " are locked";
  // A pid of zero or below names no process; Linux reports -1, for instance, for a lock that
  // belongs to an open file description.
  text += holder.pid > 0 ? " by process " + std::to_string(holder.pid)
                         : std::string(" by another program");
  text += holder.writeLock ? " (a write lock)" : " (a read lock)";
  return text;
}

std::string Quoted(const std::string& line) { return "\"" + line + "\""; }

// Only the first character decides, so "../X" is also told as "../X in the node folder". The empty
// path is answered first, as it would otherwise leave a phrase with no name in it.
std::string HostPlace(const std::string& path) {
  if (path.empty()) return "the node folder";
  return path[0] == '/' ? path : path + " in the node folder";
}

}  // namespace acctinfo
