# tarnwick_add_launcher(TARGET [EXCLUDE_FROM_ALL] [PHASES lib] [SHELL lib] [WORK_HOLD lib] [TOKEN_KIND lib]
#                       [ENGINE_FACTORY lib] [LEFTOVER_OWNER lib] [LOG_OWNER lib] [BRAND arguments...])
# One launcher executable: launcher_core (compiled once for every launcher), the entry point and the
# resources, and one object library per seam. A seam left out gets the shipped launcher's; a test or
# benchmark build names its own, defined under tests/ or bench/. Each seam is a header with one
# definition per object library, so linking two of them fails instead of one shadowing the other.
#   PHASES          MarkLaunchPhase (package/launch_phases.h)          shipped: launch_phases_off
#   SHELL           OpenShellStorage (package/shell_storage.h)         shipped: shell_storage
#   WORK_HOLD       HoldWorkBeforeExtraction (app/work_hold.h)         shipped: work_hold_off
#   TOKEN_KIND      LauncherTokenKind (app/launcher_token_kind.h)      shipped: process_token_kind
#   ENGINE_FACTORY  MakeEngineFactory (app/make_engine_factory.h)      shipped: probed_engine_factory
#   LEFTOVER_OWNER  LeftoverOwner (app/leftover_owner.h)               shipped: token_leftover_owner
#   LOG_OWNER       LogOwnerStandIn (app/log_owner_stand_in.h)          shipped: no_log_owner_stand_in
# BRAND takes tarnwick_brand's arguments (cmake/Branding.cmake): the settings are compiled into this
# executable's own app/launcher_build.cpp, and TARNWICK_BRAND_BUILD is set in the caller's scope.
function(tarnwick_add_launcher target)
  cmake_parse_arguments(PARSE_ARGV 1 LAUNCHER "EXCLUDE_FROM_ALL"
    "PHASES;SHELL;WORK_HOLD;TOKEN_KIND;ENGINE_FACTORY;LEFTOVER_OWNER;LOG_OWNER" "BRAND")
  set(seams)
  foreach(pair PHASES:launch_phases_off SHELL:shell_storage WORK_HOLD:work_hold_off
               TOKEN_KIND:process_token_kind ENGINE_FACTORY:probed_engine_factory
               LEFTOVER_OWNER:token_leftover_owner LOG_OWNER:no_log_owner_stand_in)
    string(REPLACE ":" ";" pair "${pair}")
    list(GET pair 0 seam)
    list(GET pair 1 shipped)
    if(LAUNCHER_${seam})
      list(APPEND seams ${LAUNCHER_${seam}})
    else()
      list(APPEND seams ${shipped})
    endif()
  endforeach()
  set(exclude)
  if(LAUNCHER_EXCLUDE_FROM_ALL)
    set(exclude EXCLUDE_FROM_ALL)
  endif()

  add_executable(${target} WIN32 ${exclude} ${PROJECT_SOURCE_DIR}/app/launcher_build.cpp)
  target_link_libraries(${target} PRIVATE launcher_entry ${seams} launcher_core)
  target_link_options(${target} PRIVATE -municode -mwindows)
  # Symbols stripped from the shipped form: a third of the size.
  target_link_options(${target} PRIVATE $<$<CONFIG:Release>:-s>)
  tarnwick_brand(${target} ${LAUNCHER_BRAND})
  set(TARNWICK_BRAND_BUILD "${TARNWICK_BRAND_BUILD}" PARENT_SCOPE)
endfunction()
