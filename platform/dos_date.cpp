// The date as the program sees it: the machine's date, moved by however many days the
// program set it away from that. The machine's clock itself is never changed.
#include <chrono>

#include "platform/dos/dos_machine.h"
#include "platform/runtime.h"
#include "platform/runtime_internal.h"

namespace acctinfo {

namespace {
int gDateOffsetDays = 0;

std::chrono::sys_days ToDays(const CalendarDate& date) {
  return std::chrono::sys_days{std::chrono::year{date.year} /
                               std::chrono::month{static_cast<unsigned>(date.month)} /
                               std::chrono::day{static_cast<unsigned>(date.day)}};
}
}  // namespace

void ForgetSetDate() { gDateOffsetDays = 0; }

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

}  // namespace acctinfo
