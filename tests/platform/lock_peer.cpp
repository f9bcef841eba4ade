// Stands in for another node's program in the lock tests. It opens the file named on its
// command line and obeys line commands on standard input, answering each with "ok" or
// "err <errno>" on standard output:
//   lock OFF LEN / rlock OFF LEN / unlock OFF LEN   open-file-description locks
//   classic-lock OFF LEN / classic-unlock OFF LEN   classic process locks (F_SETLK)
//   append HEX                                      bytes added at the end of the file
//   quit
// The two kinds of lock go through separate descriptions so that one test can use
// either without the two conflicting inside this process.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int ofdFd = -1;
int classicFd = -1;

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

int Obey(const char* line) {
  char word[32] = {};
  char text[4096] = {};
  long long offset = 0;
  long long length = 0;
  if (std::sscanf(line, "append %4095s", text) == 1) return Append(text);
  if (std::sscanf(line, "%31s %lld %lld", word, &offset, &length) != 3) return EINVAL;
  std::string command = word;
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
  if (ofdFd < 0 || classicFd < 0) return 3;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  char line[8192];
  while (std::fgets(line, sizeof line, stdin) != nullptr) {
    line[std::strcspn(line, "\r\n")] = '\0';
    if (std::strcmp(line, "quit") == 0) break;
    int error = Obey(line);
    if (error == 0) {
      std::printf("ok\n");
    } else {
      std::printf("err %d\n", error);
    }
  }
  return 0;
}
