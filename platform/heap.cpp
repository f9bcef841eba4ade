// The program's heap: blocks from the host, and a heap that cannot supply one ends the
// program with runtime error 203, as a DOS program's heap overflow does.
#include <string>

#include "platform/host.h"
#include "platform/runtime.h"

namespace acctinfo {

void* HeapGet(size_t bytes) {
  void* block = Host().allocate(bytes);
  if (block == nullptr) {
    const std::string location =
        "heap allocation of " + IntToStr(static_cast<int64_t>(bytes)) + " bytes";
    RunErrorStop(kHeapOverflow, location, location + ": out of memory");
  }
  return block;
}

void HeapFree(void* block) { Host().release(block); }

}  // namespace acctinfo
