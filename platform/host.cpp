// The host services in force, installed at start-up (the Linux host) or by a test (the
// fakes).
#include "platform/host.h"

namespace acctinfo {

namespace {
HostServices gServices{};
}

HostServices& Host() { return gServices; }
void InstallHost(const HostServices& services) { gServices = services; }

}  // namespace acctinfo
