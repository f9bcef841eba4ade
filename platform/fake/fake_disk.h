// An in-memory disk for the tests of every layer above the host: files by DOS name
// (matched without regard to case), handles, region locks of this program and of
// "peer" nodes, scripted answers for the codes a real file system rarely gives, a handle
// whose idea of the file's size lags behind (as after another node appended), a disk
// that fills, and a log of every call.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/host.h"

namespace acctinfo {

struct FakeRegion {
  int64_t offset;
  int64_t length;
  bool shared = false;  // a peer's read lock: reads pass it, writes and locks do not
};

struct FakeDiskFile {
  std::vector<uint8_t> bytes;
  uint8_t attributes = kAttrArchive;  // kAttrDirectory, kAttrHidden, kAttrReadOnly ...
  bool device = false;                // a FIFO or device: never found, never opened
  DosCode openCode = 0;               // a code that every open of the file meets
  std::vector<FakeRegion> peerLocks;  // regions that another node holds locked
  // A handle keeps the size it saw when it was opened, until it writes past it.
  bool handlesSeeSizeAtOpen = false;
  // Zero bytes that follow `bytes` without being kept: the hole of a sparse file of
  // gigabytes. A write that reaches into the hole is logged but not kept.
  int64_t holeBytes = 0;
};

struct FakeDisk {
  std::map<std::string, FakeDiskFile> files;  // by upper-cased name
  // When not empty, the next call of that kind takes its answer from the front; a
  // scripted 0 lets the call go on as it would without a script.
  std::deque<DosCode> lockAnswers;
  std::deque<DosCode> readAnswers;
  std::deque<DosCode> writeAnswers;  // a fill takes one too: not 0 refuses it
  int64_t freeBytes = INT64_MAX;  // writes that need more than this are cut short
  // "open NAME", "read H POS LEN", "fill H FROM TO" (with " refused" when it wrote
  // nothing), ...
  std::vector<std::string> log;
  std::vector<std::string> writtenFiles;  // the file of every write, in order
  // Called after every write that moved bytes, with the file's upper-cased name:
  // another node's work that lands between two of this program's calls.
  std::function<void(const std::string& key)> afterWrite;
  // Runs after each successful open, with the file's upper-cased name: another node
  // that acts at that moment.
  std::function<void(const std::string& key)> afterOpen;

  struct Handle {
    std::string key;
    FileAccess access;
    std::vector<FakeRegion> locks;
    int64_t sizeSeen;
  };
  std::map<uint16_t, Handle> handles;
};

FakeDisk& TheFakeDisk();
void ResetFakeDisk();
void FillFakeDiskServices(HostServices& services);

// Conveniences for tests.
FakeDiskFile& AddFakeFile(const std::string& name, std::vector<uint8_t> bytes = {});
FakeDiskFile* FindFakeFile(const std::string& name);
int CountFakeLog(const std::string& prefix);  // log lines that start with prefix

}  // namespace acctinfo
