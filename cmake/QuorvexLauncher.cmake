# quorvex_add_launcher: every launcher executable of the build, the shipped ones included. A
# launcher is compiled from a resource script (resources/Launcher.rc, the shipped product's
# resources); a product's own values are then written over them by the build's `LauncherPack brand`,
# so its checks and messages are the ones a product engineer sees from CMake too.

if(QUOR_ARCH STREQUAL "x64")
  set(QUOR_MANIFEST_ARCH amd64)
  set(QUOR_ARCHITECTURE_DESCRIPTION x86-64)
else()
  set(QUOR_MANIFEST_ARCH x86)
  set(QUOR_ARCHITECTURE_DESCRIPTION i386)
endif()

# quor_rc_words(HEX OUT): bytes given as hex digits as the resource compiler's 16-bit words
# (little-endian), for a binary resource written in the script.
function(quor_rc_words hex out)
  string(LENGTH "${hex}" length)
  set(words "")
  foreach(at RANGE 0 ${length} 4)
    if(at LESS length)
      string(SUBSTRING "${hex}" ${at} 2 low)
      math(EXPR high_at "${at} + 2")
      string(SUBSTRING "${hex}" ${high_at} 2 high)
      list(APPEND words "0x${high}${low}")
    endif()
  endforeach()
  list(JOIN words ", " words)
  set(${out} "${words}" PARENT_SCOPE)
endfunction()

# The shipped identity is written once, in resources/ShippedProduct.h; what follows from it (the
# version's other forms and the build identities) goes to the script through LauncherBuild.h.
file(STRINGS ${CMAKE_SOURCE_DIR}/resources/ShippedProduct.h shipped_lines REGEX "^#define QUOR_SHIPPED_")
foreach(line IN LISTS shipped_lines)
  if(line MATCHES "^#define (QUOR_SHIPPED_[A-Z_0-9]+) \"([^\"]*)\"")
    set(${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
  endif()
endforeach()
foreach(required QUOR_SHIPPED_COMPANY QUOR_SHIPPED_PRODUCT QUOR_SHIPPED_VERSION)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "resources/ShippedProduct.h defines no ${required}")
  endif()
endforeach()
string(REPLACE "." ";" version_parts "${QUOR_SHIPPED_VERSION}")
list(SUBLIST version_parts 0 3 semantic_parts)
list(JOIN semantic_parts "." QUOR_SHIPPED_VERSION_SEMANTIC)
list(JOIN version_parts "," QUOR_SHIPPED_VERSION_NUMBERS)
string(SHA256 identity "${QUOR_SHIPPED_COMPANY} ${QUOR_SHIPPED_PRODUCT} ${QUOR_SHIPPED_VERSION_SEMANTIC} ${QUOR_ARCH} build identity")
quor_rc_words(${identity} QUOR_BUILD_IDENTITY_WORDS)
string(SHA256 compilation "${QUOR_SHIPPED_COMPANY} ${QUOR_SHIPPED_PRODUCT} ${QUOR_SHIPPED_VERSION} ${QUOR_ARCH} ${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION} ${CMAKE_BUILD_TYPE}")
quor_rc_words(${compilation} QUOR_COMPILATION_IDENTITY_WORDS)
file(TO_CMAKE_PATH "${QUOR_MANAGED_CORE}" QUOR_MANAGED_CORE_RC_PATH)

set(QUOR_RESOURCES_GENERATED_DIR ${CMAKE_BINARY_DIR}/resources)
configure_file(${CMAKE_SOURCE_DIR}/resources/LauncherBuild.h.in ${QUOR_RESOURCES_GENERATED_DIR}/LauncherBuild.h @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/resources/Launcher.manifest.in ${QUOR_RESOURCES_GENERATED_DIR}/Launcher.manifest @ONLY)
# The resource compiler reports no dependencies of its own: these are the files the script pulls in.
set(QUOR_LAUNCHER_RESOURCE_DEPENDS
  ${CMAKE_SOURCE_DIR}/resources/Launcher.rc
  ${CMAKE_SOURCE_DIR}/resources/ResourceIds.h
  ${CMAKE_SOURCE_DIR}/resources/ShippedProduct.h
  ${CMAKE_SOURCE_DIR}/resources/art/Launcher.ico
  ${CMAKE_SOURCE_DIR}/resources/art/Splash.png
  ${CMAKE_SOURCE_DIR}/resources/art/SplashHighDpi.png
  ${QUOR_RESOURCES_GENERATED_DIR}/LauncherBuild.h
  ${QUOR_RESOURCES_GENERATED_DIR}/Launcher.manifest
  ${QUOR_MANAGED_CORE})

# quor_command_line(OUT ARGUMENT...): the arguments as one command line that the C runtime splits
# back into the same arguments.
function(quor_command_line out)
  set(line "")
  foreach(argument IN LISTS ARGN)
    if(argument STREQUAL "" OR argument MATCHES "[ \t\"]")
      # Backslashes are doubled only in front of a quote, the closing one included.
      string(REGEX REPLACE "(\\\\*)\"" "\\1\\1\\\\\"" argument "${argument}")
      string(REGEX REPLACE "(\\\\+)$" "\\1\\1" argument "${argument}")
      set(argument "\"${argument}\"")
    endif()
    list(APPEND line "${argument}")
  endforeach()
  list(JOIN line " " line)
  set(${out} "${line}" PARENT_SCOPE)
endfunction()

# quorvex_add_launcher(TARGET [PRODUCT name] [COMPANY name] [VERSION A.B.C.D] [ARGS argument...]
#     [CONTENT_DIR folder] [FLAGS PATTERN=Flag,...] [SPLASH png] [SPLASH_HIGH_DPI png] [ICON ico]
#     [ENTRY_ASSEMBLY program] [NO_MANAGED_CORE] [SCRIPT resource-script] [ENTRY source] [DEFINES ...]
#     [SIGN_COMMAND command...] [SIGN_DEPENDS file...])
# A launcher executable TARGET.exe in the build folder. Without product values it holds the
# script's own resources; with them, `LauncherPack brand` writes them into it (run under Wine when
# cross-compiling), and its messages fail the build when a value is refused. ARGS is the stuffed
# command line, one list element per argument. CONTENT_DIR is packed by `LauncherPack build` with
# its FLAGS rules. ENTRY_ASSEMBLY is the .NET program whose entry point the launcher starts
# (`brand --entry`): its name in the pack with CONTENT_DIR, else its file beside the launcher; ARGS
# then adds further arguments. NO_MANAGED_CORE leaves the managed core out. SCRIPT replaces Launcher.rc (a
# script may include it; its switches are described at its top), ENTRY the launcher's process
# entry (for test programs), DEFINES are given to the resource compiler. SIGN_COMMAND signs the
# branded launcher, after brand (brand removes a signature): @IN@ is the branded file and @OUT@ the
# launcher's; a command without @IN@ signs @OUT@, a copy of the branded file, in place (signtool).
# SIGN_DEPENDS are the files it reads, such as the certificate. The launcher's file is the target
# property QUOR_LAUNCHER_FILE.
function(quorvex_add_launcher target)
  cmake_parse_arguments(ARG "NO_MANAGED_CORE" "PRODUCT;COMPANY;VERSION;CONTENT_DIR;ENTRY_ASSEMBLY;SPLASH;SPLASH_HIGH_DPI;ICON;SCRIPT;ENTRY"
                        "ARGS;FLAGS;DEFINES;SIGN_COMMAND;SIGN_DEPENDS" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "quorvex_add_launcher(${target}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  set(runner "")
  if(NOT CMAKE_HOST_WIN32)
    set(runner bash "${CMAKE_SOURCE_DIR}/build-tools/wine-run.sh" "${CMAKE_BINARY_DIR}")
  endif()

  # What brand writes over the script's resources; the files it reads are dependencies.
  set(brand_options "")
  set(brand_depends "")
  foreach(pair "PRODUCT;--product" "COMPANY;--company" "VERSION;--version")
    list(GET pair 0 key)
    list(GET pair 1 option)
    if(DEFINED ARG_${key})
      list(APPEND brand_options ${option} "${ARG_${key}}")
    endif()
  endforeach()
  if(DEFINED ARG_ARGS OR "ARGS" IN_LIST ARG_KEYWORDS_MISSING_VALUES)
    quor_command_line(stuffed ${ARG_ARGS})
    list(APPEND brand_options --args "${stuffed}")
  endif()
  foreach(pair "SPLASH;--splash" "SPLASH_HIGH_DPI;--splash-high-dpi" "ICON;--icon")
    list(GET pair 0 key)
    list(GET pair 1 option)
    if(ARG_${key})
      get_filename_component(file "${ARG_${key}}" ABSOLUTE)
      list(APPEND brand_options ${option} "${file}")
      list(APPEND brand_depends "${file}")
    endif()
  endforeach()
  if(ARG_CONTENT_DIR)
    get_filename_component(content_dir "${ARG_CONTENT_DIR}" ABSOLUTE)
    set(pack "${CMAKE_CURRENT_BINARY_DIR}/${target}.content.zip")
    set(flag_options "")
    foreach(rule IN LISTS ARG_FLAGS)
      list(APPEND flag_options --flags "${rule}")
    endforeach()
    file(GLOB_RECURSE content_files CONFIGURE_DEPENDS "${content_dir}/*")
    add_custom_command(OUTPUT "${pack}"
      COMMAND ${CMAKE_COMMAND} -E rm -f "${pack}"
      COMMAND ${runner} "$<TARGET_FILE:LauncherPack>" build "${content_dir}" "${pack}" ${flag_options}
      DEPENDS LauncherPack ${content_files}
      COMMENT "Packing ${content_dir} for ${target}" VERBATIM)
    list(APPEND brand_options --content "${pack}")
    list(APPEND brand_depends "${pack}")
  endif()
  if(ARG_ENTRY_ASSEMBLY)
    if(ARG_CONTENT_DIR)
      # The program may be made by the build into the content folder: the pack follows it.
      set(program "${content_dir}/${ARG_ENTRY_ASSEMBLY}")
      list(APPEND brand_options --entry "${ARG_ENTRY_ASSEMBLY}")
      add_custom_command(OUTPUT "${pack}" DEPENDS "${program}" APPEND)
    else()
      get_filename_component(program "${ARG_ENTRY_ASSEMBLY}" ABSOLUTE)
      list(APPEND brand_options --entry "${program}")
      list(APPEND brand_depends "${program}")
    endif()
  endif()

  # The executable from the script; a launcher that is branded is compiled under its own name into
  # a folder of its own, so that the version block's file name is already the launcher's.
  set(exe ${target})
  set(launcher_file "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${target}.exe")
  if(brand_options OR ARG_SIGN_COMMAND)
    set(exe ${target}.unbranded)
  endif()
  set(script "${CMAKE_SOURCE_DIR}/resources/Launcher.rc")
  if(ARG_SCRIPT)
    get_filename_component(script "${ARG_SCRIPT}" ABSOLUTE)
  endif()
  set(entry "${CMAKE_SOURCE_DIR}/launcher/WinMain.cpp")
  if(ARG_ENTRY)
    get_filename_component(entry "${ARG_ENTRY}" ABSOLUTE)
  endif()
  set(target_dir "${CMAKE_CURRENT_BINARY_DIR}/${target}.resources")
  # Paths and names reach the script through headers: the resource compiler's preprocessor loses
  # quotes given on its command line.
  file(CONFIGURE OUTPUT "${target_dir}/LauncherTarget.h"
       CONTENT "#pragma once\n#define QUOR_LAUNCHER_FILE_NAME \"${target}.exe\"\n")
  add_executable(${exe} WIN32 ${entry} ${script})
  target_link_libraries(${exe} PRIVATE quor_core)
  quor_wide_entry(${exe})
  if(MINGW)
    # Every section at a page-aligned place in the file, so that Wine maps it from the file. A
    # section elsewhere it reads whole into memory at every start, the content pack's included.
    target_link_options(${exe} PRIVATE -Wl,--file-alignment=0x1000)
  endif()
  target_include_directories(${exe} PRIVATE "${target_dir}" ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/resources
                             ${QUOR_RESOURCES_GENERATED_DIR} ${CMAKE_CURRENT_BINARY_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(defines ${ARG_DEFINES})
  if(ARG_NO_MANAGED_CORE)
    list(APPEND defines QUOR_WITHOUT_MANAGED_CORE)
  endif()
  foreach(define IN LISTS defines)
    target_compile_definitions(${exe} PRIVATE "$<$<COMPILE_LANGUAGE:RC>:${define}>")
  endforeach()
  set_property(SOURCE ${script} DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} APPEND PROPERTY OBJECT_DEPENDS
               ${QUOR_LAUNCHER_RESOURCE_DEPENDS} "${target_dir}/LauncherTarget.h")
  add_dependencies(${exe} quor_managed_core)

  if(NOT brand_options AND NOT ARG_SIGN_COMMAND)
    set_target_properties(${exe} PROPERTIES QUOR_LAUNCHER_FILE "${launcher_file}")
    return()
  endif()
  set_target_properties(${exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/${target}.unbranded"
                        OUTPUT_NAME ${target})
  set(branded_file "$<TARGET_FILE:${exe}>")
  set(steps "")
  set(doing "")
  if(brand_options)
    set(doing "Branding")
    set(branded_file "${launcher_file}")
    if(ARG_SIGN_COMMAND)
      # Branded under the launcher's own name, so that its version block names the file it ships as.
      set(branded_file "${CMAKE_CURRENT_BINARY_DIR}/${target}.unsigned/${target}.exe")
      file(MAKE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/${target}.unsigned")
    endif()
    # brand replaces the launcher of the last build once the new one is complete.
    list(APPEND steps
      COMMAND ${runner} "$<TARGET_FILE:LauncherPack>" brand "$<TARGET_FILE:${exe}>" "${branded_file}" ${brand_options})
  endif()
  if(ARG_SIGN_COMMAND)
    if(doing)
      set(doing "${doing} and signing")
    else()
      set(doing "Signing")
    endif()
    # The signing tool runs on this machine as given, never under Wine.
    set(sign "")
    foreach(argument IN LISTS ARG_SIGN_COMMAND)
      string(REPLACE "@IN@" "${branded_file}" argument "${argument}")
      string(REPLACE "@OUT@" "${launcher_file}" argument "${argument}")
      list(APPEND sign "${argument}")
    endforeach()
    list(APPEND steps COMMAND ${CMAKE_COMMAND} -E rm -f "${launcher_file}")
    if(NOT ARG_SIGN_COMMAND MATCHES "@IN@")
      list(APPEND steps COMMAND ${CMAKE_COMMAND} -E copy "${branded_file}" "${launcher_file}")
    endif()
    list(APPEND steps COMMAND ${sign})
  endif()
  add_custom_command(OUTPUT "${launcher_file}"
    ${steps}
    DEPENDS ${exe} LauncherPack ${brand_depends} ${ARG_SIGN_DEPENDS}
    COMMENT "${doing} ${target}.exe" VERBATIM)
  add_custom_target(${target} ALL DEPENDS "${launcher_file}")
  set_target_properties(${target} PROPERTIES QUOR_LAUNCHER_FILE "${launcher_file}")
endfunction()
