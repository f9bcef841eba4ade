# The build's include check held to the layers as the build writes them: the real tree
# must pass, and each case below, a copy of the layers' files with one include added
# (or one file more), must fail with the words given, or pass where it is "passes".
#   cmake -DROOT=<source tree> -DRULES=<build>/layer_rules.cmake -DCHECK=<check script>
#         -DWORK=<scratch folder> -P layer_includes_test.cmake
cmake_minimum_required(VERSION 3.25)
include(${RULES})

# Each case: its name | the file changed | the line added to it | what the check says.
set(cases
  "linux host from bbsfiles|bbsfiles/bbs_path.h|#include \"platform/linux/syscalls.h\"|bbsfiles may not include \"platform/linux/syscalls.h\": it is linux's, and bbsfiles does not link linux"
  "handle table from bbsfiles|bbsfiles/bbs_files.cpp|#include \"platform/dos/dos_files.h\"|bbsfiles may not include \"platform/dos/dos_files.h\": it is dos's, and bbsfiles does not link dos"
  "machine from bbsfiles|bbsfiles/user_file.cpp|#include \"platform/dos/dos_machine.h\"|bbsfiles may not include \"platform/dos/dos_machine.h\": it is dos's"
  "registers from bbsfiles|bbsfiles/bbs_path.cpp|#include \"platform/dos/pc_interrupts.h\"|dos_vocabulary shows it only to dos, runtime, multitask"
  "PC services from sharedio|sharedio/shared_access.cpp|#include \"platform/pc_services.h\"|sharedio may not include \"platform/pc_services.h\": runtime shows it only to multitask"
  "registers from multitask|multitask/multitasker.cpp|#include \"platform/dos/pc_interrupts.h\"|passes"
  "a layer above from sharedio|sharedio/retry.cpp|#include \"bbsfiles/layouts.h\"|it is bbsfiles's, and sharedio does not link bbsfiles"
  "the seam through the runtime|app/door.cpp|#include \"platform/host.h\"|app may not include \"platform/host.h\": it is host's, and app does not link host"
  "a PRIVATE link is not passed on|tools/bbs_writer.cpp|#include \"multitask/waits.h\"|bbs_writer may not include \"multitask/waits.h\": it is multitask's"
  "handle table from the check|check/check_gather.cpp|#include \"platform/dos/dos_files.h\"|dos shows it only to runtime"
  "names from the check|check/check_gather.cpp|#include \"platform/dos/dos_names.h\"|passes"
  "Linux internals from the check|check/check_samba.cpp|#include \"platform/linux/terminal.h\"|it is internal to linux"
  "a layer's own internals|platform/linux/files_locks.cpp|#include \"platform/linux/terminal.h\"|passes"
  "the Linux host from the runtime|platform/console.cpp|#include \"platform/linux/linux_host.h\"|runtime may not include \"platform/linux/linux_host.h\""
  "the Linux host from the door's entry|app/main.cpp|#include \"platform/linux/syscalls.h\"|passes"
  "DOS names from the fake|platform/fake/fake_process.cpp|#include \"platform/dos/dos_names.h\"|fake may not include \"platform/dos/dos_names.h\": it is dos's, and fake does not link dos (it reaches host)"
  "the machine from the fake|platform/fake/fake_process.h|#include \"platform/dos/dos_machine.h\"|fake may not include \"platform/dos/dos_machine.h\": it is dos's, and fake does not link dos"
  "DOS words from the fake|platform/fake/fake_disk.h|#include \"platform/dos/dos_vocabulary.h\"|fake may not include \"platform/dos/dos_vocabulary.h\": it is dos_vocabulary's, and fake does not link dos_vocabulary"
  "the runtime from the fake|platform/fake/fake_terminal.cpp|#include \"platform/runtime.h\"|fake may not include \"platform/runtime.h\": it is runtime's, and fake does not link runtime"
  "start-up hooks from the fake|platform/fake/fake_disk.cpp|#include \"platform/runtime_internal.h\"|fake may not include \"platform/runtime_internal.h\": it is runtime's, and fake does not link runtime"
  "lock bookkeeping from the fake|platform/fake/fake_terminal.cpp|#include \"platform/file_locks.h\"|passes"
  "start-up hooks from a layer above|multitask/waits.cpp|#include \"platform/runtime_internal.h\"|multitask may not include \"platform/runtime_internal.h\": it is internal to runtime"
  "a header of no layer|bbsfiles/bbs_files.cpp|#include \"bbsfiles/unlisted.h\"|bbsfiles may not include \"bbsfiles/unlisted.h\": it belongs to no layer"
  "a file of no list|bbsfiles/unlisted.h|// in no list|bbsfiles/unlisted.h: listed in no target or test of the build"
)

set(failures "")
function(expect case_name root expected)
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${root} -DRULES=${RULES} -P ${CHECK}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(expected STREQUAL "passes")
    if(NOT status EQUAL 0)
      set(failures "${failures}\n${case_name}: the check failed where it must pass:\n${output}"
          PARENT_SCOPE)
    endif()
    return()
  endif()
  if(status EQUAL 0)
    set(failures "${failures}\n${case_name}: the check passed where it must fail" PARENT_SCOPE)
    return()
  endif()
  # The check writes its faults one to a line; CMake may wrap a long one, so compare
  # without the line ends and indents that the wrapping adds.
  string(REGEX REPLACE "[\n ]+" " " flat "${output}")
  string(FIND "${flat}" "${expected}" at)
  if(at EQUAL -1)
    set(failures "${failures}\n${case_name}: the check did not say \"${expected}\":\n${output}"
        PARENT_SCOPE)
  endif()
endfunction()

expect("the tree as it is" ${ROOT} "passes")

set(layer_files "")
foreach(layer ${layers})
  list(APPEND layer_files ${layer_${layer}_files})
endforeach()
set(case_number 0)
foreach(case ${cases})
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 case_name)
  list(GET parts 1 changed)
  list(GET parts 2 added)
  list(GET parts 3 expected)
  math(EXPR case_number "${case_number} + 1")
  set(copy ${WORK}/case_${case_number})
  file(REMOVE_RECURSE ${copy})
  foreach(file ${layer_files})
    get_filename_component(folder ${copy}/${file} DIRECTORY)
    file(COPY ${ROOT}/${file} DESTINATION ${folder})
  endforeach()
  file(APPEND ${copy}/${changed} "${added}\n")
  expect("${case_name}" ${copy} "${expected}")
  file(REMOVE_RECURSE ${copy})
endforeach()

if(failures)
  message(FATAL_ERROR "The include check does not hold the layers:${failures}")
endif()
list(LENGTH cases count)
message(STATUS "The tree passes, and so do ${count} changed copies as they must")
