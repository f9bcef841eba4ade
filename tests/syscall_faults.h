// The one way a test changes the Linux host's system calls: a SyscallScope puts stand-ins
// into the table for its life and the real table back at its end, however the test ends.
// Within it an entry is replaced by a test's own stand-in, made to fail its Nth call, a
// run of calls or every call with an errno, or let through to the real call again. A
// test's own stand-in that does more than fail (moves a few bytes, closes before it
// fails) asks Strikes, so that its calls are counted and failed as the others are.
#pragma once

#include <cerrno>
#include <type_traits>
#include <vector>

#include "platform/linux/syscalls.h"

namespace acctinfo {

// Which calls of one kind fail, and how many calls of it came so far.
struct CallFault {
  int nth = 0;   // the first call that fails, counted from 1; 0 for none
  int last = 0;  // the last call that fails; 0 for every call from the nth on
  int error = 0;
  int hookAt = 0;           // the hook runs during this call, before its answer
  void (*hook)() = nullptr;  // (the BBS's SIGTERM in the middle of a call)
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

template <auto Member>
bool Strikes() {
  CallFault& fault = FaultOf<Member>();
  ++fault.calls;
  if (fault.hook != nullptr && fault.calls == fault.hookAt) fault.hook();
  if (fault.nth <= 0 || fault.calls < fault.nth) return false;
  if (fault.last > 0 && fault.calls > fault.last) return false;
  errno = fault.error;
  return true;
}

template <auto Member, class Entry = typename EntryOf<decltype(Member)>::Type>
struct Failing;
template <auto Member, class Result, class... Arguments>
struct Failing<Member, Result (*)(Arguments...)> {
  static Result Call(Arguments... arguments) {
    if (Strikes<Member>()) {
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
    Fail<Member>(CallFault{.nth = nth, .last = nth, .error = error});
  }

  template <auto Member>
  void FailEvery(int error) {
    Fail<Member>(CallFault{.nth = 1, .error = error});
  }

  template <auto Member>
  void Fail(const CallFault& fault) {
    Schedule<Member>(fault);
    Syscalls().*Member = &syscall_faults_detail::Failing<Member>::Call;
  }

  // The calls that fail, for a test's own stand-in of the kind that asks Strikes.
  template <auto Member>
  void Schedule(const CallFault& fault) {
    CallFault& state = syscall_faults_detail::FaultOf<Member>();
    state = fault;
    state.calls = 0;
    armed_.push_back(&state);
  }

  // Counts this call of the kind, runs its hook, and says whether it fails (with errno
  // set).
  template <auto Member>
  static bool Strikes() {
    return syscall_faults_detail::Strikes<Member>();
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
  std::vector<CallFault*> armed_;
};

}  // namespace acctinfo
