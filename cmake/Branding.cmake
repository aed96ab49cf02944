# What the launcher shows of its publisher: its icon and its version information (VERSIONINFO),
# fixed when it is built. The launcher reads no settings, so these are the only way to brand it.
#
#   TARNWICK_ICON          an .ico file (default: res/tarnwick.ico)
#   TARNWICK_VERSION       a.b.c.d, each at most 65535 (default: the project's version, .0)
#   TARNWICK_PRODUCT_NAME, TARNWICK_COMPANY, TARNWICK_DESCRIPTION, TARNWICK_COPYRIGHT
#                          the version information's texts (UTF-8)
#
# tarnwick_brand(target [EXIT_CODES] [COMMAND_LINE] ICON .. VERSION .. PRODUCT .. COMPANY .. DESCRIPTION ..
# COPYRIGHT ..) adds the resources to one executable target; an argument left out takes the setting
# above. EXIT_CODES and COMMAND_LINE choose the launcher's build settings that change what its
# callers see; they are compiled in and named in the version information ("TarnwickBuild"), where
# inspect --exe reads them, so a shipped launcher tells how it was built.

set(TARNWICK_ICON "${PROJECT_SOURCE_DIR}/res/tarnwick.ico" CACHE FILEPATH "Icon (.ico) of the launcher")
set(TARNWICK_VERSION "${PROJECT_VERSION}.0" CACHE STRING "Launcher version a.b.c.d")
set(TARNWICK_PRODUCT_NAME "Tarnwick" CACHE STRING "Product name in the launcher's version information")
set(TARNWICK_COMPANY "Tarnwick development build" CACHE STRING "Company in the launcher's version information")
set(TARNWICK_DESCRIPTION "Tarnwick setup launcher" CACHE STRING "File description in the version information")
set(TARNWICK_COPYRIGHT "Copyright (C) 2026 The Tarnwick authors" CACHE STRING
    "Copyright in the launcher's version information")

# A resource-script string literal: quotes doubled, backslashes doubled, no line breaks.
function(_tarnwick_rc_text out value what)
  if(value MATCHES "[\r\n]")
    message(FATAL_ERROR "${what}: the text may not contain a line break")
  endif()
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\"\"" value "${value}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

function(tarnwick_brand target)
  cmake_parse_arguments(PARSE_ARGV 1 BRAND "EXIT_CODES;COMMAND_LINE" "ICON;VERSION;PRODUCT;COMPANY;DESCRIPTION;COPYRIGHT" "")
  foreach(pair ICON:TARNWICK_ICON VERSION:TARNWICK_VERSION PRODUCT:TARNWICK_PRODUCT_NAME
               COMPANY:TARNWICK_COMPANY DESCRIPTION:TARNWICK_DESCRIPTION COPYRIGHT:TARNWICK_COPYRIGHT)
    string(REPLACE ":" ";" pair "${pair}")
    list(GET pair 0 key)
    list(GET pair 1 setting)
    if(NOT DEFINED BRAND_${key})
      set(BRAND_${key} "${${setting}}")
    endif()
  endforeach()

  if(NOT EXISTS "${BRAND_ICON}" OR IS_DIRECTORY "${BRAND_ICON}")
    message(FATAL_ERROR "TARNWICK_ICON: no such file: ${BRAND_ICON}")
  endif()
  file(READ "${BRAND_ICON}" icon_head LIMIT 4 HEX)
  if(NOT icon_head STREQUAL "00000100")
    message(FATAL_ERROR "TARNWICK_ICON: ${BRAND_ICON} is not an .ico file")
  endif()
  if(NOT BRAND_VERSION MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
    message(FATAL_ERROR "TARNWICK_VERSION: '${BRAND_VERSION}' is not of the form a.b.c.d")
  endif()
  set(BRAND_VERSION_COMMAS "")
  foreach(i 1 2 3 4)
    if(CMAKE_MATCH_${i} GREATER 65535)
      message(FATAL_ERROR "TARNWICK_VERSION: each part of '${BRAND_VERSION}' must be at most 65535")
    endif()
    # Without leading zeros, which the resource compiler would read as octal.
    math(EXPR part "${CMAKE_MATCH_${i}}")
    list(APPEND BRAND_VERSION_COMMAS ${part})
  endforeach()
  list(JOIN BRAND_VERSION_COMMAS "," BRAND_VERSION_COMMAS)
  foreach(key PRODUCT COMPANY DESCRIPTION COPYRIGHT)
    _tarnwick_rc_text(BRAND_${key} "${BRAND_${key}}" "${key}")
  endforeach()
  file(TO_CMAKE_PATH "${BRAND_ICON}" BRAND_ICON)

  set(BRAND_BUILD "")
  foreach(pair EXIT_CODES:exit_codes COMMAND_LINE:command_line)
    string(REPLACE ":" ";" pair "${pair}")
    list(GET pair 0 key)
    list(GET pair 1 words)
    string(REPLACE "_" " " words "${words}")
    if(BRAND_${key})
      target_compile_definitions(${target} PRIVATE TARNWICK_${key})
      list(APPEND BRAND_BUILD "${words}: on")
    else()
      list(APPEND BRAND_BUILD "${words}: off")
    endif()
  endforeach()
  list(JOIN BRAND_BUILD ", " BRAND_BUILD)
  set(TARNWICK_BRAND_BUILD "${BRAND_BUILD}" PARENT_SCOPE)
  # The launch log names the same version and settings as the version information.
  target_compile_definitions(${target} PRIVATE TARNWICK_LAUNCHER_VERSION="${BRAND_VERSION}"
    TARNWICK_LAUNCHER_BUILD="${BRAND_BUILD}")

  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}_branding.rc)
  configure_file(${PROJECT_SOURCE_DIR}/res/branding.rc.in ${script} @ONLY)
  target_sources(${target} PRIVATE ${script})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/res)
  set_source_files_properties(${script} PROPERTIES OBJECT_DEPENDS "${BRAND_ICON}")
endfunction()
