# The managed core goes into every launcher that does not ask to leave it out: this build compiles
# it with Mono's C# compiler, the same command as managedcore/'s own build (which also runs its
# tests), so a launcher never goes without it because that build had not run first.

set(QUOR_MANAGED_CORE_SOURCE_DIR ${CMAKE_SOURCE_DIR}/managedcore)
if(NOT QUOR_MANAGED_CORE)
  set(QUOR_MANAGED_CORE ${CMAKE_BINARY_DIR}/managedcore/QuorLauncherIL.exe CACHE FILEPATH
      "The managed core assembly linked in as IDR_MANAGED_CORE, built by this build" FORCE)
endif()
find_program(QUOR_MCS mcs)
if(NOT QUOR_MCS)
  message(FATAL_ERROR "Mono's C# compiler mcs was not found: it compiles the managed core ${QUOR_MANAGED_CORE} that "
                      "every launcher carries as IDR_MANAGED_CORE. Install it (bash build-tools/setup.sh, or apt-get install "
                      "mono-mcs mono-devel) and configure again.")
endif()
set(QUOR_MCS_SDK 4.5 CACHE STRING "The .NET Framework profile the managed core is compiled against")

file(STRINGS ${QUOR_MANAGED_CORE_SOURCE_DIR}/QuorLauncherIL.rsp rsp_lines)
set(core_sources "")
foreach(line IN LISTS rsp_lines)
  if(line MATCHES "\\.cs$")
    list(APPEND core_sources ${QUOR_MANAGED_CORE_SOURCE_DIR}/${line})
  endif()
endforeach()
# The list of sources is read at configure time: a changed list configures again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QUOR_MANAGED_CORE_SOURCE_DIR}/QuorLauncherIL.rsp)
get_filename_component(core_dir "${QUOR_MANAGED_CORE}" DIRECTORY)
add_custom_command(
  OUTPUT ${QUOR_MANAGED_CORE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${core_dir}
  COMMAND ${QUOR_MCS} -sdk:${QUOR_MCS_SDK} $<$<BOOL:${QUOR_STARTUP_TIMING}>:-define:QUOR_STARTUP_TIMING> -out:${QUOR_MANAGED_CORE} @QuorLauncherIL.rsp
  WORKING_DIRECTORY ${QUOR_MANAGED_CORE_SOURCE_DIR}
  DEPENDS ${QUOR_MANAGED_CORE_SOURCE_DIR}/QuorLauncherIL.rsp ${core_sources}
  COMMENT "Compiling the managed core ${QUOR_MANAGED_CORE}"
  VERBATIM)
add_custom_target(quor_managed_core DEPENDS ${QUOR_MANAGED_CORE})
