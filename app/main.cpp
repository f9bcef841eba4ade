// ACCTINFO, the account status door: the hang-up signals are caught before any other
// code of the program runs, so that a Ctrl-C or a hang-up that comes while the door
// starts ends it on its own hang-up road (exit code 1) and never kills it; then the Linux
// host is put in force and the door runs. In front of it stand the sysop's two
// questions, each asked as the whole of parameter 1: --version and --help give the
// signals back their default actions, answer on standard output and end at once, before
// anything of the door starts. Every other parameter 1 is the door's: "?" shows the
// caller's help screen, and any other value is the caller's graphics mode.
#include <cstdio>
#include <cstring>

#include "app/door.h"
#include "platform/linux/linux_host.h"
#include "platform/linux/signals.h"

namespace {

constexpr const char* kUsage =
    "usage: acctinfo MODE [MESSAGE-FOLDER]\n"
    "       acctinfo ?\n"
    "       acctinfo --help | --version\n"
    "The account status door. The BBS runs it in the node's own folder (the one that\n"
    "holds the node's CONFIG.SL2) for the caller online there, with the caller's\n"
    "terminal as standard input and output.\n"
    "  MODE            the caller's graphics mode as the BBS passes it (%G): C gives\n"
    "                  the colour screen, anything else the plain one; ? alone shows\n"
    "                  the help screen, which Enter ends\n"
    "  MESSAGE-FOLDER  the folder of ACCTINFO.MES and ACCTINFO.<level>, written with\n"
    "                  its trailing separator: /srv/bbs/acctinfo/ or\n"
    "                  C:\\BBS\\ACCTINFO\\; without it, the node's folder\n"
    "Environment:\n"
    "  ACCTINFO_DRIVE_<letter>  the Linux folder that stands for that DOS drive in\n"
    "                           the BBS's paths, as in ACCTINFO_DRIVE_C=/srv/bbs/dosc\n"
    "  ACCTINFO_CHARSET         utf-8 (or utf8) for callers whose terminals speak\n"
    "                           UTF-8; otherwise the DOS character set is sent\n"
    "  REVIV                    the BBS folder, where CONFIG.SL2 is looked for when\n"
    "                           the current folder holds none; the door still reads\n"
    "                           the node's own CONFIG.SL2 from the current folder\n"
    "  ACCTINFO_SYSLOG          off leaves the system log alone; otherwise each stop\n"
    "                           but a normal end leaves a line there\n"
    "acctinfo-check checks a node folder as the door meets it. See man acctinfo.\n";

// The answer and exit code 0, or exit code 1 when standard output does not take it (a
// full disk, a closed pipe), as a command-line tool answers.
int Answer(const char* text) {
  if (std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0) {
    std::perror("acctinfo");
    return 1;
  }
  return 0;
}

// The C library calls the entries of .preinit_array once its own start is done and before
// the constructors of the program's objects (the C++ runtime's among them), so the
// handlers are in place before any other code of the program runs. In the sanitizer build
// the sanitizer's own entry of the same array comes first, from the object that the
// compiler links in front of the program's.
void CatchHangupSignalsFirst(int, char**, char**) { acctinfo::InstallHangupSignals(); }

}  // namespace

[[gnu::used, gnu::section(".preinit_array")]] static void (*const kCatchFirst)(int, char**, char**) =
    CatchHangupSignalsFirst;

int main(int argc, char** argv) {
  const bool version = argc >= 2 && std::strcmp(argv[1], "--version") == 0;
  const bool help = argc >= 2 && std::strcmp(argv[1], "--help") == 0;
  if (version || help) {
    acctinfo::StopCatchingSignals();
    return Answer(version ? "acctinfo " ACCTINFO_VERSION "\n" : kUsage);
  }
  acctinfo::InstallLinuxHost(argc, argv);
  acctinfo::RunDoor();
}
