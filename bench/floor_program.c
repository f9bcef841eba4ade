/* The floor of a whole run: the least that any program showing a caller the account
 * status screen must do. It opens, reads and closes the three BBS files the door reads
 * (the configuration record, this node's record, the user file's header and the caller's
 * record), writes a screen as long as the door's colour screen in one write, reads the
 * caller's key as the screen's prompt asks, and clears the screen. No locks, no checks,
 * no decoding beyond the two numbers that lead to the caller's record. Linked
 * statically, as the door is; run_against_floor runs the two side by side.
 *
 * Usage: floor_program CONFIG.SL2 NODES.SL2 USER.SL2   (node 1's record is read)
 */
#include <fcntl.h>
#include <stdint.h>
#include <string.h>
#include <unistd.h>

#define CONFIG_RECORD_BYTES 6858
#define NODE_RECORD_BYTES 128
#define USER_HEADER_BYTES 12
#define USER_RECORD_BYTES 256
#define USER_RECORD_NUMBER_AT 107 /* in the node record, int32 */

/* The benchmark BBS's colour screen as the door writes it (704 bytes). */
static const char kScreen[] =
    "\33[0m\33[37;40m\33[2J\33[H\33[1m \r\n\33[2J\33[H                                 "
    "ACCTINFO v.1.6 \r\n                              Account Status Report\r\n\r\n"
    "\33[35mBenchmark BBS - Node 1  User Status:\r\n"
    "\33[33m------------------------------------\r\n"
    "\33[0m\33[31;40m(Press SPACEBAR or ^C to Abort)\r\n\r\n"
    "\33[1;34mUser Name:          \33[37mCaller 0000010\r\n"
    "\33[34mAccess Level Name:  \33[37mMember\r\n"
    "\33[34mMain/File Access:   \33[37m50\33[0m\33[37;40m/\33[1m50\r\n"
    "\33[34mSecurity Attribs:   \33[37mAB\r\n"
    "\33[34mDaily Time Limit:   \33[37m60 minutes\r\n"
    "\33[34mSession Time Limit: \33[37m60 minutes\r\n\r\n"
    "Your Account \33[31mEXPIRES\33[37m on: \33[32mJune 30, 2027\33[37m.\r\n\r\n"
    "\33[36mThank you for calling the Benchmark BBS.\r\nSee you soon.\r\n\r\n"
    "\33[37mPress [\33[0m\33[37;40mRETURN\33[1m]:";
static const char kClear[] = "\33[2J\33[H\33[0m";

static uint32_t Little32(const unsigned char* bytes) {
  return (uint32_t)bytes[0] | (uint32_t)bytes[1] << 8 | (uint32_t)bytes[2] << 16 |
         (uint32_t)bytes[3] << 24;
}

/* Reads length bytes at position of the file at path; 0 when all of them came. */
static int ReadFileAt(const char* path, off_t position, void* buffer, size_t length) {
  int fd = open(path, O_RDONLY);
  if (fd < 0) return -1;
  ssize_t got = pread(fd, buffer, length, position);
  close(fd);
  return got == (ssize_t)length ? 0 : -1;
}

int main(int argc, char** argv) {
  static unsigned char config[CONFIG_RECORD_BYTES];
  unsigned char node[NODE_RECORD_BYTES];
  unsigned char header[USER_HEADER_BYTES];
  unsigned char user[USER_RECORD_BYTES];
  if (argc != 4) return 2;
  if (ReadFileAt(argv[1], 0, config, sizeof config) != 0) return 1;
  if (ReadFileAt(argv[2], NODE_RECORD_BYTES, node, sizeof node) != 0) return 1;
  int fd = open(argv[3], O_RDONLY);
  if (fd < 0) return 1;
  if (pread(fd, header, sizeof header, 0) != (ssize_t)sizeof header) return 1;
  uint32_t recordSize = (uint32_t)header[2] | (uint32_t)header[3] << 8;
  uint32_t dataOffset = Little32(header + 4);
  uint32_t number = Little32(node + USER_RECORD_NUMBER_AT);
  off_t at = (off_t)dataOffset + (off_t)(number - 1) * recordSize;
  if (pread(fd, user, sizeof user, at) != (ssize_t)sizeof user) return 1;
  close(fd);
  if (write(STDOUT_FILENO, kScreen, sizeof kScreen - 1) != (ssize_t)(sizeof kScreen - 1)) return 1;
  char key;
  if (read(STDIN_FILENO, &key, 1) != 1) return 1;
  if (write(STDOUT_FILENO, kClear, sizeof kClear - 1) != (ssize_t)(sizeof kClear - 1)) return 1;
  return 0;
}
