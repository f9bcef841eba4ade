# The layers of the programs as the build knows them: each layer is one target with its
# files listed by hand, linked to the layers below it that it uses, and the build checks
# before it compiles anything that every #include of a layer's files follows those links
# (check_layer_includes.cmake does the checking). The layer diagram and its table are
# in the README's code map.
#
# What a file of a layer may include: the files of its own layer; and the headers of
# every layer it links, PUBLIC or PRIVATE, and of the layers those pass on through their
# own PUBLIC links, as CMake passes on their include folders and libraries. A header
# named by acctinfo_show_only_to is shown only to the layers named there, whatever
# reaches it. A layer links PUBLIC what its own headers include, PRIVATE what only its
# sources do. Every header is named from the project's root ("platform/host.h"), so the
# include folder that each target passes on is that root; the check, not the compiler,
# is what refuses an include that no link allows.
#
# The tests, benchmarks and fuzz targets are not layers: they may include every layer's
# headers, the internal ones too, and the tests' own.

# acctinfo_layer(<layer> STATIC|INTERFACE|EXECUTABLE <target>
#                SOURCES <files of the current folder...>
#                [PUBLIC <layers...>] [PRIVATE <layers...>])
# Makes the target of a layer from its files (sources and headers, relative to the
# current folder), and links it to the layers named.
function(acctinfo_layer layer kind target)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "" "SOURCES;PUBLIC;PRIVATE")
  if(arg_UNPARSED_ARGUMENTS OR NOT arg_SOURCES)
    message(FATAL_ERROR "acctinfo_layer(${layer}): SOURCES, PUBLIC and PRIVATE only")
  endif()
  set(files "")
  foreach(source ${arg_SOURCES})
    file(RELATIVE_PATH file ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/${source})
    if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${file})
      message(FATAL_ERROR "acctinfo_layer(${layer}): there is no ${file}")
    endif()
    list(APPEND files ${file})
  endforeach()

  if(kind STREQUAL "STATIC")
    add_library(${target} STATIC ${arg_SOURCES})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  elseif(kind STREQUAL "INTERFACE")
    add_library(${target} INTERFACE ${arg_SOURCES})
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
  elseif(kind STREQUAL "EXECUTABLE")
    add_executable(${target} ${arg_SOURCES})
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  else()
    message(FATAL_ERROR "acctinfo_layer(${layer}): ${kind} is not STATIC, INTERFACE or EXECUTABLE")
  endif()
  foreach(scope PUBLIC PRIVATE)
    foreach(used ${arg_${scope}})
      get_property(used_target GLOBAL PROPERTY ACCTINFO_LAYER_${used}_TARGET)
      if(NOT used_target)
        message(FATAL_ERROR "acctinfo_layer(${layer}): no layer ${used} below it")
      endif()
      if(kind STREQUAL "INTERFACE")
        target_link_libraries(${target} INTERFACE ${used_target})
      else()
        target_link_libraries(${target} ${scope} ${used_target})
      endif()
    endforeach()
  endforeach()
  # Nothing of a layer compiles before its includes have been checked.
  if(NOT kind STREQUAL "INTERFACE")
    add_dependencies(${target} acctinfo_include_check)
  endif()

  set_property(GLOBAL APPEND PROPERTY ACCTINFO_LAYERS ${layer})
  set_property(GLOBAL PROPERTY ACCTINFO_LAYER_${layer}_TARGET ${target})
  set_property(GLOBAL PROPERTY ACCTINFO_LAYER_${layer}_KIND ${kind})
  set_property(GLOBAL PROPERTY ACCTINFO_LAYER_${layer}_FILES ${files})
  set_property(GLOBAL PROPERTY ACCTINFO_LAYER_${layer}_PUBLIC ${arg_PUBLIC})
  set_property(GLOBAL PROPERTY ACCTINFO_LAYER_${layer}_PRIVATE ${arg_PRIVATE})
  acctinfo_listed(${arg_SOURCES})
endfunction()

# acctinfo_show_only_to(<layers...> HEADERS <headers of the current folder...>): the
# headers are shown to those layers alone of all that reach them; with no layer named,
# they are the internals of their own layer.
function(acctinfo_show_only_to)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "" "HEADERS")
  if(NOT arg_HEADERS)
    message(FATAL_ERROR "acctinfo_show_only_to: no HEADERS")
  endif()
  foreach(header ${arg_HEADERS})
    file(RELATIVE_PATH file ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/${header})
    set_property(GLOBAL APPEND PROPERTY ACCTINFO_RESTRICTED_HEADERS ${file})
    set_property(GLOBAL PROPERTY ACCTINFO_AUDIENCE_${file} ${arg_UNPARSED_ARGUMENTS})
  endforeach()
endfunction()

# acctinfo_listed(<files of the current folder...>): files that a target or a test of the
# build names, so that the check finds none left out of every list.
function(acctinfo_listed)
  foreach(name ${ARGN})
    file(RELATIVE_PATH file ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/${name})
    set_property(GLOBAL APPEND PROPERTY ACCTINFO_LISTED_FILES ${file})
  endforeach()
endfunction()

# acctinfo_require_listed(<patterns...>): every file that one of the patterns (relative
# to the project's root, "tests/*.cpp") matches, in its folder or below, must be listed.
function(acctinfo_require_listed)
  set_property(GLOBAL APPEND PROPERTY ACCTINFO_LISTED_PATTERNS ${ARGN})
endfunction()

# Writes the layers and their files into the rules that check_layer_includes.cmake reads,
# and the target acctinfo_include_check that runs it whenever a listed file changes. To
# be called once every layer and every list is known.
function(acctinfo_add_include_check)
  set(rules_file ${PROJECT_BINARY_DIR}/layer_rules.cmake)
  get_property(layers GLOBAL PROPERTY ACCTINFO_LAYERS)
  get_property(restricted GLOBAL PROPERTY ACCTINFO_RESTRICTED_HEADERS)
  get_property(listed GLOBAL PROPERTY ACCTINFO_LISTED_FILES)
  get_property(patterns GLOBAL PROPERTY ACCTINFO_LISTED_PATTERNS)
  set(rules "# The layers of the build, written by cmake/layers.cmake.\n")
  string(APPEND rules "set(layers ${layers})\n")
  set(checked "")
  foreach(layer ${layers})
    foreach(part FILES PUBLIC PRIVATE)
      get_property(value GLOBAL PROPERTY ACCTINFO_LAYER_${layer}_${part})
      string(TOLOWER ${part} name)
      string(APPEND rules "set(layer_${layer}_${name} ${value})\n")
      if(part STREQUAL "FILES")
        list(APPEND checked ${value})
      endif()
    endforeach()
  endforeach()
  string(APPEND rules "set(restricted_headers ${restricted})\n")
  foreach(header ${restricted})
    get_property(audience GLOBAL PROPERTY ACCTINFO_AUDIENCE_${header})
    string(APPEND rules "set(audience_${header} ${audience})\n")
  endforeach()
  string(APPEND rules "set(listed_files ${listed})\n")
  string(APPEND rules "set(listed_patterns ${patterns})\n")
  file(CONFIGURE OUTPUT ${rules_file} CONTENT "${rules}" @ONLY)

  list(TRANSFORM checked PREPEND ${PROJECT_SOURCE_DIR}/)
  set(script ${PROJECT_SOURCE_DIR}/cmake/check_layer_includes.cmake)
  set(stamp ${PROJECT_BINARY_DIR}/layer_includes.checked)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -DRULES=${rules_file} -P ${script}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${script} ${rules_file} ${checked}
    COMMENT "Checking every include against the layers"
    VERBATIM)
  add_custom_target(acctinfo_include_check DEPENDS ${stamp})
  set(ACCTINFO_LAYER_RULES ${rules_file} PARENT_SCOPE)
endfunction()
