// ACCTINFO, the account status door: the hang-up signals caught before anything else,
// so that a Ctrl-C or a hang-up that comes while the door starts ends it on its own
// hang-up road (exit code 1) and never kills it; then the Linux host is put in force and
// the door runs.
#include "app/door.h"
#include "platform/linux/linux_host.h"
#include "platform/linux/signals.h"

int main(int argc, char** argv) {
  acctinfo::InstallHangupSignals();
  acctinfo::InstallLinuxHost(argc, argv);
  acctinfo::RunDoor();
}
