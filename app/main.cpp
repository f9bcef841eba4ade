// ACCTINFO, the account status door: the Linux host is put in force and the door runs.
#include "app/door.h"
#include "platform/linux/linux_host.h"

int main(int argc, char** argv) {
  acctinfo::InstallLinuxHost(argc, argv);
  acctinfo::RunDoor();
}
