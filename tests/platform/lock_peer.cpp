// Stands in for another node's program in the lock tests. It opens the file named on its
// command line and obeys line commands on standard input, answering each with "ok" or
// "err <errno>" on standard output:
//   lock OFF LEN / rlock OFF LEN / unlock OFF LEN   open-file-description locks
//   classic-lock OFF LEN / classic-unlock OFF LEN   classic process locks (F_SETLK)
//   append HEX                                      bytes added at the end of the file
//   quit
// The two kinds of lock go through separate descriptions so that one test can use
// either without the two conflicting inside this process.
//
// It is also a DOS node under a DOS emulator on this machine, on a description of its
// own, as such an emulator maps DOS file sharing onto Linux: every DOS read or write
// takes flock(LOCK_EX) on the description, asks F_OFD_GETLK (F_RDLCK for a read,
// F_WRLCK for a write) whether another open file holds a lock that conflicts with the
// range, refuses the transfer with DOS error 5 when one does, else makes it, and drops
// the flock; its DOS locks are OFD locks, taken and given back under the flock too.
//   dos-read OFF LEN / dos-write OFF LEN   one transfer: "ok", or "refused" (error 5)
//   dos-lock OFF LEN / dos-unlock OFF LEN  a DOS region lock and its unlock
//   flock / funlock                        the flock alone, kept until funlock
//   dos-busy PAUSE_US MODE OFF LEN ...     writes (MODE w), reads (r) or both (rw) each
//                                          range in turn, a pause between two transfers,
//                                          until a line comes on standard input; says
//                                          "busy" once every range has had its turn, and
//                                          at the end answers
//                                          "reads R refused A writes W refused B"
// A DOS write puts back the bytes that the range held when the peer started, as a node
// saves a record it read and did not change, so the file's contents never change.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

int ofdFd = -1;
int classicFd = -1;
int dosFd = -1;
std::string bytesAtStart;
constexpr int kRefused = -5;  // the DOS node's error 5, apart from every errno

int Lock(int fd, int command, short type, long long offset, long long length) {
  struct flock request {};
  request.l_type = type;
  request.l_whence = SEEK_SET;
  request.l_start = offset;
  request.l_len = length;
  request.l_pid = 0;
  return fcntl(fd, command, &request) == 0 ? 0 : errno;
}

int Append(const char* hex) {
  std::string bytes;
  for (size_t i = 0; hex[i] != '\0' && hex[i + 1] != '\0'; i += 2) {
    char pair[3] = {hex[i], hex[i + 1], '\0'};
    bytes.push_back(static_cast<char>(std::strtoul(pair, nullptr, 16)));
  }
  off_t end = lseek(ofdFd, 0, SEEK_END);
  if (end < 0) return errno;
  ssize_t n = pwrite(ofdFd, bytes.data(), bytes.size(), end);
  if (n < 0) return errno;
  return static_cast<size_t>(n) == bytes.size() ? 0 : EIO;
}

int FlockRetrying(int operation) {
  while (flock(dosFd, operation) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

// What the emulator does for one DOS transfer or region call.
int DosCall(const std::string& command, long long offset, long long length) {
  int error = FlockRetrying(LOCK_EX);
  if (error != 0) return error;
  if (command == "dos-lock" || command == "dos-unlock") {
    error = Lock(dosFd, F_OFD_SETLK, command == "dos-lock" ? F_WRLCK : F_UNLCK, offset, length);
    FlockRetrying(LOCK_UN);
    return error;
  }
  const bool write = command == "dos-write";
  struct flock probe {};
  probe.l_type = write ? F_WRLCK : F_RDLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = offset;
  probe.l_len = length;
  probe.l_pid = 0;
  if (fcntl(dosFd, F_OFD_GETLK, &probe) != 0) {
    error = errno;
  } else if (probe.l_type != F_UNLCK) {
    error = kRefused;
  } else if (write) {
    std::string bytes(static_cast<size_t>(length), '\0');
    for (long long i = 0; i < length && offset + i < static_cast<long long>(bytesAtStart.size()); ++i) {
      bytes[static_cast<size_t>(i)] = bytesAtStart[static_cast<size_t>(offset + i)];
    }
    if (pwrite(dosFd, bytes.data(), bytes.size(), offset) < 0) error = errno;
  } else {
    std::string bytes(static_cast<size_t>(length), '\0');
    if (pread(dosFd, bytes.data(), bytes.size(), offset) < 0) error = errno;
  }
  FlockRetrying(LOCK_UN);
  return error;
}

bool LineWaiting() {
  pollfd input{0, POLLIN, 0};
  return poll(&input, 1, 0) > 0;
}

// Transfers over the ranges until the test says stop; the counts are the answer.
std::string DosBusy(const char* line) {
  struct Range {
    bool write, read;
    long long offset, length;
  };
  std::istringstream words(line);
  std::string command;
  long pauseMicroseconds = 0;
  words >> command >> pauseMicroseconds;
  std::vector<Range> ranges;
  std::string mode;
  long long offset = 0;
  long long length = 0;
  while (words >> mode >> offset >> length) {
    ranges.push_back({mode.find('w') != std::string::npos, mode.find('r') != std::string::npos,
                      offset, length});
  }
  long counts[2][2] = {};  // [write][refused]
  const struct timespec pause = {0, pauseMicroseconds * 1000};
  bool saidBusy = false;
  while (!ranges.empty() && !LineWaiting()) {
    for (const Range& range : ranges) {
      for (bool write : {true, false}) {
        if (!(write ? range.write : range.read)) continue;
        int error = DosCall(write ? "dos-write" : "dos-read", range.offset, range.length);
        if (error != 0 && error != kRefused) return "err " + std::to_string(error);
        ++counts[write][0];
        if (error == kRefused) ++counts[write][1];
        nanosleep(&pause, nullptr);
      }
    }
    if (!saidBusy) std::printf("busy\n");
    saidBusy = true;
  }
  char stop[64];
  if (std::fgets(stop, sizeof stop, stdin) == nullptr) return "err 0";
  return "reads " + std::to_string(counts[0][0]) + " refused " + std::to_string(counts[0][1]) +
         " writes " + std::to_string(counts[1][0]) + " refused " + std::to_string(counts[1][1]);
}

int Obey(const char* line) {
  char word[32] = {};
  char text[4096] = {};
  long long offset = 0;
  long long length = 0;
  if (std::sscanf(line, "append %4095s", text) == 1) return Append(text);
  if (std::strcmp(line, "flock") == 0) return flock(dosFd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
  if (std::strcmp(line, "funlock") == 0) return FlockRetrying(LOCK_UN);
  if (std::sscanf(line, "%31s %lld %lld", word, &offset, &length) != 3) return EINVAL;
  std::string command = word;
  if (command.rfind("dos-", 0) == 0) return DosCall(command, offset, length);
  if (command == "lock") return Lock(ofdFd, F_OFD_SETLK, F_WRLCK, offset, length);
  if (command == "rlock") return Lock(ofdFd, F_OFD_SETLK, F_RDLCK, offset, length);
  if (command == "unlock") return Lock(ofdFd, F_OFD_SETLK, F_UNLCK, offset, length);
  if (command == "classic-lock") return Lock(classicFd, F_SETLK, F_WRLCK, offset, length);
  if (command == "classic-unlock") return Lock(classicFd, F_SETLK, F_UNLCK, offset, length);
  return EINVAL;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  ofdFd = open(argv[1], O_RDWR | O_CLOEXEC);
  classicFd = open(argv[1], O_RDWR | O_CLOEXEC);
  dosFd = open(argv[1], O_RDWR | O_CLOEXEC);
  if (ofdFd < 0 || classicFd < 0 || dosFd < 0) return 3;
  char chunk[4096];
  for (ssize_t n; (n = pread(dosFd, chunk, sizeof chunk, static_cast<off_t>(bytesAtStart.size()))) > 0;) {
    bytesAtStart.append(chunk, static_cast<size_t>(n));
  }
  // Input is read with read(2) through stdio; unbuffered, so that a poll for a waiting
  // line sees what stdio has not taken yet.
  std::setvbuf(stdin, nullptr, _IONBF, 0);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  char line[8192];
  while (std::fgets(line, sizeof line, stdin) != nullptr) {
    line[std::strcspn(line, "\r\n")] = '\0';
    if (std::strcmp(line, "quit") == 0) break;
    if (std::strncmp(line, "dos-busy ", 9) == 0) {
      std::printf("%s\n", DosBusy(line).c_str());
      continue;
    }
    int error = Obey(line);
    if (error == 0) {
      std::printf("ok\n");
    } else if (error == kRefused) {
      std::printf("refused\n");
    } else {
      std::printf("err %d\n", error);
    }
  }
  return 0;
}
