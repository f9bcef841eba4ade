// The findings about how one BBS file is shared; see check_sharing_findings.h. The
// file-system rules are told from the rules themselves, so that the table in
// file_system_rules.cpp stays the one place that says them.
#include "check/check_sharing_findings.h"

#include <cerrno>
#include <cstdio>

#include "app/door.h"
#include "bbsfiles/bbs_files.h"
#include "bbsfiles/bbs_path.h"
#include "check/check_findings.h"
#include "check/check_texts.h"
#include "platform/dos/dos_codes.h"
#include "sharedio/region_lock.h"

namespace acctinfo {

namespace {

// Turns the facts gathered about one BBS file into findings: whether this user can open it, which
// rules the door follows on its file system, whether the mount's options keep locks from other
// machines, and what the lock test showed. JudgeSharing runs these judgements in that order, and
// each appends to the same list. It stops early when the path is no regular file or the file
// system is not known, as the later steps need both. For many problems the node count decides
// between Fail and Warn, through SharingVerdict, with OneNodeNote adding the matching sentence.
// The facts are read and not changed.
std::string KindName(FileSystemKind kind) {
  switch (kind) {
    case FileSystemKind::Local: return "local disks";
    case FileSystemKind::Nfs: return "NFS";
    case FileSystemKind::SmbMandatory: return "SMB with mandatory locks";
    case FileSystemKind::SmbAdvisory: return "SMB with advisory locks (unix or posix)";
    case FileSystemKind::SmbNoBrl: return "SMB mounted nobrl";
    case FileSystemKind::FuseNetwork: return "a FUSE file system that reaches a server";
    case FileSystemKind::FuseUnknown: return "local disks, which it takes this FUSE file system for";
  }
  return "";
}

std::string RulesText(const FileSystemRules& rules) {
  std::string text = "the door's rules for " + KindName(rules.kind) + ": ";
  // Tested first: when the server itself refuses conflicting transfers, the text says that the
  // door puts no lock of its own around them, so transferGuard is not looked at.
  if (rules.serverRefusesTransfers) {
    text += "the server refuses reads and writes into another client's locked range, and the "
            "door waits that out; no lock of its own around them";
  } else if (rules.transferGuard) {
    text += "a short lock around each read and write";
    if (rules.locksStayOnThisMachine) text += ", kept on this machine only";
  }
  // Both endings bring their own punctuation, as they carry on the sentence begun above.
  text += rules.emulatorFlock ? ", under flock for the nodes of DOS emulators on this machine "
                                "whose drives take flock and OFD locks"
                              : "; no flock";
  return text;
}

// A 32-bit value needs at most 11 bytes here, "0x", eight digits and the terminating zero, so the
// buffer cannot cut it short. A type of 255 gives "0xFF".
std::string TypeText(uint32_t type) {
  char hex[16];
  (void)std::snprintf(hex, sizeof hex, "0x%X", type);
  return hex;
}

// Uses the best source there is: the mount's entry, with the numeric type added when known, then
// the number alone, then a plain statement that neither is there. A full text looks like "nfs4 at
// /mnt/bbs (type 0x6969)".
std::string FileSystemText(const BbsFileFacts& file) {
  std::string text;
  if (file.mount.lookup == MountLookup::Found) {
    text = file.mount.entry.fileSystemType + " at " + file.mount.entry.mountPoint;
    if (file.typeKnown) text += " (type " + TypeText(file.fileSystemType) + ")";
  } else if (file.typeKnown) {
    text = "a file system of type " + TypeText(file.fileSystemType);
  } else {
    text = "a file system whose type cannot be asked";
  }
  return text;
}

// Several nodes share the files only when the BBS has more than one; with one node the
// door takes no region locks, and what would endanger the others is only worth a WARN.
Verdict SharingVerdict(int16_t nodeCount) {
  return LockingWanted(nodeCount) ? Verdict::Fail : Verdict::Warn;
}

// Starts with a space because it is appended after a finished sentence. It asks the same question
// as SharingVerdict, so the note goes with a Warn and stays away from a Fail.
std::string OneNodeNote(int16_t nodeCount) {
  return LockingWanted(nodeCount) ? "" : " This does no harm while the BBS has one node.";
}

void JudgePermissions(const std::string& label, const BbsFileFacts& file,
                      std::vector<Finding>& out) {
  // openReadWrite is 0 for success and otherwise the DOS code that the text below shows.
  if (file.openReadWrite == 0) {
    out.push_back({Verdict::Ok, label + ": readable and writable by this user"});
    return;
  }
  // Being able to read does not soften the verdict, since the door opens the file for both. The
  // read-only attempt serves to tell the user which permission is lacking.
  const std::string what = file.openReadOnly == 0 ? "readable but not writable"
                                                  : "neither readable nor writable";
  const Cause cause = CauseOf(file.readWriteError, Attempt::ReadWrite);
  // The cause found for the errno may bring its own remedy; the general advice on permissions
  // stands in when it brings none.
  const std::string fix =
      cause.fix.empty() ? "Give the user the BBS runs doors as read and write permission on it."
                        : cause.fix;
  out.push_back({Verdict::Fail,
                 label + ": " + what + " by this user (" + DosCodeText(file.openReadWrite) +
                     ", " + cause.why + "): the door opens it for reading and writing, and "
                     "says " + Quoted(kBbsFilesNotFoundLine) + ". " + fix});
}

// A FUSE mount reaches its files wherever its program fetches them from, and the kernel
// keeps the locks of a FUSE file system that takes no lock requests on this machine.
void JudgeFuseMount(const std::string& label, const BbsFileFacts& file, int16_t nodeCount,
                    std::vector<Finding>& out) {
  // Fits into the middle of both sentences below, hence the comma that closes the second form's
  // inserted clause.
  const std::string mount =
      file.mount.lookup == MountLookup::Found
          ? "the " + file.mount.entry.fileSystemType + " mount at " + file.mount.entry.mountPoint
          : "this FUSE mount, whose line in /proc/self/mountinfo cannot be read,";
  const std::string otherMachines =
      "nodes on other machines do not see this node's locks, nor this node theirs";
  // Here it is known that a server is behind the mount, so the missing locks are a fact and the
  // node count sets the verdict. For an unknown FUSE file system this is just a possibility, so
  // the finding below stays a Warn with several nodes too.
  if (file.rules.kind == FileSystemKind::FuseNetwork) {
    out.push_back({SharingVerdict(nodeCount),
                   label + ": " + mount + " reaches its files on a server, and the door's region "
                           "locks stay on this machine: " + otherMachines + ". Run the door on "
                           "the server against the folder itself, or mount the share with the "
                           "kernel's own client (NFS with locking, or cifs without nobrl)." +
                       OneNodeNote(nodeCount)});
    return;
  }
  out.push_back({Verdict::Warn,
                 label + ": " + mount + " is a FUSE file system the door does not know, and it "
                         "takes it for a local disk. If it reaches its files on a server, " +
                     otherMachines + ": keep the BBS's files on a local disk, or on NFS or cifs "
                                     "with locking." + OneNodeNote(nodeCount)});
}

void JudgeMountOptions(const std::string& label, const BbsFileFacts& file, int16_t nodeCount,
                       std::vector<Finding>& out) {
  const FileSystemKind kind = file.rules.kind;
  // On a local disk all nodes lock through the same kernel, so no mount option needs judging.
  if (kind == FileSystemKind::Local) return;
  if (kind == FileSystemKind::FuseNetwork || kind == FileSystemKind::FuseUnknown) {
    JudgeFuseMount(label, file, nodeCount, out);
    return;
  }
  // Without the mount's entry there are no options to look at. The user is told what was assumed
  // instead, so that the silence is not taken for a good result.
  if (file.mount.lookup != MountLookup::Found) {
    const std::string assumed = kind == FileSystemKind::Nfs
                                    ? "check by hand that it has neither nolock nor local_lock="
                                    : "the door takes it for a mount with mandatory locks";
    out.push_back({Verdict::Warn, label + ": its mount's options cannot be read from "
                                          "/proc/self/mountinfo; " + assumed + "."});
    return;
  }
  // These are the options of the file system itself, which mountinfo lists apart from those of the
  // single mount point; nolock, local_lock, nobrl and cache stand among them.
  const std::vector<std::string>& options = file.mount.entry.superOptions;
  const std::string mount = "the " + file.mount.entry.fileSystemType + " mount at " +
                            file.mount.entry.mountPoint;
  const std::string localOnly =
      ": region locks stay on this machine, so nodes on other machines are not kept out.";
  if (kind == FileSystemKind::Nfs) {
    // nolock and local_lock are judged separately, so a mount that shows both gets two findings,
    // each with its own remedy.
    if (HasMountOption(options, "nolock")) {
      out.push_back({SharingVerdict(nodeCount),
                     label + ": " + mount + " has nolock" + localOnly +
                         " Mount it without nolock: NFS version 4, or version 3 with lockd and "
                         "statd running on the server and here." + OneNodeNote(nodeCount)});
    }
    const std::string localLock = MountOptionValue(options, "local_lock");
    // local_lock=flock is let pass: it keeps flock locks on this machine, while byte-range locks,
    // which the door's region locks are, still go to the server.
    if (localLock == "posix" || localLock == "all") {
      out.push_back({SharingVerdict(nodeCount),
                     label + ": " + mount + " has local_lock=" + localLock + localOnly +
                         " Mount it without local_lock= (or with local_lock=none)." +
                         OneNodeNote(nodeCount)});
    }
    return;
  }
  // From here on the mount is one of the SMB kinds, as the others have returned. This test reads
  // the rule and not the option, so the finding follows what the door really does.
  if (file.rules.locksStayOnThisMachine) {
    out.push_back({SharingVerdict(nodeCount),
                   label + ": " + mount + " has nobrl" + localOnly +
                       " Mount it without nobrl." + OneNodeNote(nodeCount)});
  }
  // Caching is judged apart from locking, so a nobrl mount can get a second finding here. The
  // verdict is Warn for any node count, and other values, cache=strict among them, add nothing.
  const std::string cache = MountOptionValue(options, "cache");
  if (cache == "loose") {
    out.push_back({Verdict::Warn,
                   label + ": " + mount + " has cache=loose: this machine may read bytes from "
                                          "its cache that another machine has changed. Mount it "
                                          "with cache=strict."});
  } else if (cache == "none") {
    out.push_back({Verdict::Warn,
                   label + ": " + mount + " has cache=none: reads and writes bypass the "
                                          "client's cache, not the cache=strict the door is set "
                                          "up for. Mount it with cache=strict."});
  }
}

// Each outcome of the lock test adds one finding. NoAnswer is a Fail for any node count, while a
// test that could not be run or finished is a Warn, because it proves nothing either way.
void JudgeLocks(const std::string& label, const LockProbeFacts& locks, int16_t nodeCount,
                std::vector<Finding>& out) {
  switch (locks.outcome) {
    case LockProbe::KeptApart:
      out.push_back({Verdict::Ok, label + ": region locks keep two processes apart (a lock "
                                          "far past the records, seen by a second process)"});
      return;
    case LockProbe::NotKeptApart:
      out.push_back({SharingVerdict(nodeCount),
                     label + ": a region lock that one process took was not seen by another: "
                             "this file system does not keep the nodes apart. Keep the BBS's "
                             "files on one whose byte-range locks work." +
                         OneNodeNote(nodeCount)});
      return;
    case LockProbe::LockRefused: {
      // POSIX allows either of these errnos for a lock that conflicts with another process's. A
      // conflict shows that locks are seen between processes, so this refusal is a good result and
      // must be sorted out before the errors below.
      if (locks.error == EAGAIN || locks.error == EACCES) {
        // Refused for a conflict: another process's lock over the byte, one to the end
        // of the file as a node takes over every record, kept the check's out.
        out.push_back({Verdict::Ok, label + ": region locks keep two processes apart (another "
                                            "process's lock over the records and past them "
                                            "kept out a lock far past the records)"});
        return;
      }
      // Translated into the DOS code the door works with, so that ShareErrorLine can give the very
      // line a caller would see. It may give a null pointer, which is why stop is tested before it
      // is quoted.
      const DosCode code = DosCodeForErrno(locks.error, ErrnoContext::Lock);
      const char* stop = ShareErrorLine(code);
      // With one node the door takes no region locks, so a file system that has none does no harm.
      // This has to come before the Fail below, which applies to the other errors whatever the
      // node count.
      if (!LockingWanted(nodeCount) && code == kInvalidFunction) {
        out.push_back({Verdict::Warn, label + ": this file system keeps no region locks (" +
                                          ErrnoText(locks.error) +
                                          "). This does no harm while the BBS has one node."});
        return;
      }
      std::string text = label + ": a region lock is refused here (" + ErrnoText(locks.error) +
                         ")";
      // The door's line is quoted when there are several nodes, since with one it would not get as
      // far as a region lock.
      if (stop != nullptr && LockingWanted(nodeCount)) {
        text += ": the door stops with " + Quoted(stop);
      }
      out.push_back({Verdict::Fail,
                     text + ". Keep the BBS's files on a file system with byte-range locks."});
      return;
    }
    case LockProbe::ProbeFailed:
      out.push_back({Verdict::Warn,
                     label + ": whether region locks keep processes apart could not be tested: " +
                         (locks.error == 0 ? std::string("a process of the test ended unheard")
                                           : "the second process could not ask (" +
                                                 ErrnoText(locks.error) + ")") +
                         ". Run the check again."});
      return;
    case LockProbe::NoAnswer:
      out.push_back({Verdict::Fail, NoLockAnswerText(label, locks)});
      return;
    case LockProbe::NotRun:
      out.push_back({Verdict::Warn, label + ": whether region locks keep processes apart could "
                                            "not be tested (" + ErrnoText(locks.error) + ")."});
      return;
  }
}

}  // namespace

// Stands outside the unnamed namespace, so that other sources can give the same text for a lock
// call that hangs.
std::string NoLockAnswerText(const std::string& label, const LockProbeFacts& locks) {
  // Rounded up to whole seconds: 1500 ms gives 2499 / 1000, which is 2, and a bound under a second
  // does not read as 0.
  const std::string seconds = std::to_string((locks.boundMilliseconds + 999) / 1000);
  return label + ": a lock call did not come back within " + seconds +
         " s, and the door would wait there as long: the file system's lock service does not "
         "answer (for NFS: lockd and statd, on the server and here). Get locking working on "
         "the mount.";
}

std::vector<Finding> JudgeSharing(const std::string& label, const BbsFileFacts& file,
                                  int16_t nodeCount) {
  std::vector<Finding> out;
  // A missing file or a folder gives an empty list, not a finding, so an empty result does not
  // mean that the file passed.
  if (file.onDisk.kind != PathKind::RegularFile) return out;
  JudgePermissions(label, file, out);
  // The permissions have been judged by now, as they do not depend on the file system. The rules,
  // the mount options and the lock test do, so nothing is said about them.
  if (!file.fileSystemKnown) return out;
  // An Ok that states which rules apply, not that they suffice; problems with the same mount
  // follow as findings of their own.
  out.push_back(
      {Verdict::Ok, label + ": on " + FileSystemText(file) + "; " + RulesText(file.rules)});
  JudgeMountOptions(label, file, nodeCount, out);
  JudgeLocks(label, file.locks, nodeCount, out);
  return out;
}

}  // namespace acctinfo
