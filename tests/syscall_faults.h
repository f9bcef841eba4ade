// The one way a test changes the Linux host's system calls: a SyscallScope puts stand-ins
// into the table for its life and the real table back at its end, however the test ends.
// Within it an entry is replaced by a test's own stand-in, made to fail its Nth call or
// every call with an errno, or let through to the real call again.
#pragma once

#include <cerrno>
#include <type_traits>
#include <vector>

#include "platform/linux/syscalls.h"

namespace acctinfo {

// Which calls of one kind fail, and how many calls of it came so far.
struct CallFault {
  int nth = 0;         // the call that fails, counted from 1; 0 for none
  bool every = false;  // every call from the first fails
  int error = 0;
  int calls = 0;
};

namespace syscall_faults_detail {

template <class Member>
struct EntryOf;
template <class Entry>
struct EntryOf<Entry LinuxSyscalls::*> {
  using Type = Entry;
};

template <auto Member>
CallFault& FaultOf() {
  static CallFault fault;
  return fault;
}

template <auto Member, class Entry = typename EntryOf<decltype(Member)>::Type>
struct Failing;
template <auto Member, class Result, class... Arguments>
struct Failing<Member, Result (*)(Arguments...)> {
  static Result Call(Arguments... arguments) {
    CallFault& fault = FaultOf<Member>();
    ++fault.calls;
    if (fault.every || fault.calls == fault.nth) {
      errno = fault.error;
      if constexpr (std::is_pointer_v<Result>) {
        return nullptr;
      } else if constexpr (!std::is_void_v<Result>) {
        return static_cast<Result>(-1);
      } else {
        return;
      }
    }
    return (RealSyscalls().*Member)(arguments...);
  }
};

}  // namespace syscall_faults_detail

class SyscallScope {
 public:
  SyscallScope() = default;
  ~SyscallScope() { Restore(); }
  SyscallScope(const SyscallScope&) = delete;
  SyscallScope& operator=(const SyscallScope&) = delete;

  // The test's own stand-in for one entry.
  template <class Entry>
  void Replace(Entry LinuxSyscalls::*member, std::type_identity_t<Entry> standIn) {
    Syscalls().*member = standIn;
  }

  // The Nth call of the kind fails with the errno (a pointer entry gives nullptr, the
  // others -1); the others are the real calls.
  template <auto Member>
  void FailNth(int nth, int error) {
    Arm<Member>(CallFault{nth, false, error, 0});
  }

  template <auto Member>
  void FailEvery(int error) {
    Arm<Member>(CallFault{0, true, error, 0});
  }

  // How many calls of the kind came since it was made to fail.
  template <auto Member>
  static int Calls() {
    return syscall_faults_detail::FaultOf<Member>().calls;
  }

  template <class Entry>
  void LetThrough(Entry LinuxSyscalls::*member) {
    Syscalls().*member = RealSyscalls().*member;
  }

  // The real table back before the scope ends, for a test whose clean-up needs the real
  // calls while the scope still lives.
  void Restore() {
    Syscalls() = RealSyscalls();
    for (CallFault* fault : armed_) *fault = CallFault{};
    armed_.clear();
  }

 private:
  template <auto Member>
  void Arm(const CallFault& fault) {
    CallFault& state = syscall_faults_detail::FaultOf<Member>();
    state = fault;
    armed_.push_back(&state);
    Syscalls().*Member = &syscall_faults_detail::Failing<Member>::Call;
  }

  std::vector<CallFault*> armed_;
};

}  // namespace acctinfo
