// The smaller runtime services: start-up, the command line and environment, the
// directory search, the looks at whether a name leads to an open file and whether two
// open files are one, the heap, the DOS date and the PC services. The PC services and the console are where a hang-up is
// noticed: a caller who is gone ends the program there.
#include <chrono>
#include <string>

#include "platform/console_internal.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_machine.h"
#include "platform/dos/dos_names.h"
#include "platform/host.h"
#include "platform/pc_services.h"
#include "platform/runtime.h"
#include "platform/runtime_internal.h"

namespace acctinfo {

namespace {
// Days between the date the program set and the machine's date: the machine's clock
// itself is never changed.
int gDateOffsetDays = 0;

std::chrono::sys_days ToDays(const CalendarDate& date) {
  return std::chrono::sys_days{std::chrono::year{date.year} /
                               std::chrono::month{static_cast<unsigned>(date.month)} /
                               std::chrono::day{static_cast<unsigned>(date.day)}};
}

void EndIfCallerGone() {
  if (Host().hangupRequested()) HangupStop();
}
}  // namespace

void ResetRuntimeServices() {
  ResetStopTrace();
  gDateOffsetDays = 0;
  SetExitHandler(nullptr);
  SetFileOpenMode(0x02);
  ReadAndClearIoResult();
}

// The terminal first: until it is raw, the keys a caller types while the door starts are
// echoed back to the caller, and a Ctrl-C among them is a signal instead of a key.
void StartRuntime() {
  Host().startTerminal();
  StartDosClock();
  ResetRuntimeServices();
  StartConsoleOutput();
}

std::string CommandLineParameter(int n) {
  if (n < 1 || n > Host().parameterCount()) return std::string();
  std::string value = Host().parameter(n);
  if (value.size() > 255) value.resize(255);
  return value;
}

std::string EnvironmentValue(const std::string& name) { return Host().environmentValue(name); }

FoundFile FindFirstFile(const std::string& name, uint8_t attributeMask) {
  DosFoundFile found = DosFindFirst(name, attributeMask);
  return FoundFile{EndIfHungUp(found.code), found.size};
}

bool NameLeadsToOpenFile(const std::string& name, const RecordFile& file) {
  return file.isOpen && DosNameLeadsToFile(name, HostFileOfHandle(file.handle));
}

bool OpenFilesAreOne(const RecordFile& file, const RecordFile& other) {
  return file.isOpen && other.isOpen && DosHandlesShareFile(file.handle, other.handle);
}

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

CalendarDate GetDosDate() {
  std::chrono::year_month_day date{ToDays(DosToday()) + std::chrono::days{gDateOffsetDays}};
  return CalendarDate{static_cast<int>(date.year()), static_cast<int>(unsigned(date.month())),
                      static_cast<int>(unsigned(date.day()))};
}

void SetDosDate(const CalendarDate& date) {
  // DOS refuses a date that does not exist or lies outside 1980 to 2099, and the date
  // stays as it was.
  std::chrono::year_month_day wanted{
      std::chrono::year{date.year}, std::chrono::month{static_cast<unsigned>(date.month)},
      std::chrono::day{static_cast<unsigned>(date.day)}};
  if (date.month < 1 || date.day < 1 || !wanted.ok() || date.year < 1980 || date.year > 2099) {
    return;
  }
  gDateOffsetDays = (ToDays(date) - ToDays(DosToday())).count();
}

void PcInterrupt(uint8_t number, PcRegisters& registers) {
  Pc().interrupt(number, registers);
  EndIfCallerGone();
}

uint32_t PcReadTickCount() {
  uint32_t count = Pc().readTickCount();
  EndIfCallerGone();
  return count;
}

void PcEnableInterrupts() { Pc().enableInterrupts(); }

void PcExpectClockChanges(int32_t changes) { Pc().expectClockChanges(changes); }

}  // namespace acctinfo
