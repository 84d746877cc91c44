# The DOS build: .COM files from freestanding C++ compiled by g++ -m16.
#
#   add_dos_com(<target> <NAME.COM> SOURCES <file>...)
#
# builds ${DOS_COM_DIR}/<NAME.COM> (DOS_COM_DIR is ${CMAKE_BINARY_DIR}/dos)
# from the given sources (relative to the calling directory, or absolute)
# and the DOS platform: the start-up code, the DOS backend (platform/dos) and
# the shared pieces (platform/common). <target> builds the file; the target
# `dos`, part of ALL, builds every .COM. The file's path is also the target
# property DOS_COM_FILE, e.g. $<TARGET_PROPERTY:dostest,DOS_COM_FILE>.
#
# The compiler is called directly (not as a CMake language), so none of the
# host flags (sanitizers) reach these objects.

set(DOS_COM_DIR ${CMAKE_BINARY_DIR}/dos)
set(DOS_OBJECT_DIR ${CMAKE_BINARY_DIR}/dos-objects)

find_program(DOS_CXX NAMES g++ REQUIRED)
find_program(DOS_LD NAMES ld.bfd ld REQUIRED)
find_program(DOS_OBJCOPY NAMES objcopy REQUIRED)

set(DOS_CXX_FLAGS
  -m16 -march=i386 -ffreestanding -fno-pie -fno-pic -mgeneral-regs-only
  -mpreferred-stack-boundary=2 -fno-stack-protector -fcf-protection=none
  -fno-asynchronous-unwind-tables -fno-exceptions -fno-rtti -fno-threadsafe-statics
  -fomit-frame-pointer -ffunction-sections -fdata-sections
  # Arguments in registers: a bus cycle called through VariantConfig costs
  # no stack traffic for its address and data. Safe because nothing links
  # with code built otherwise; the start-up calls main without arguments.
  -mregparm=3
  -fexec-charset=CP932 -Os -std=c++20
  -Wall -Wextra -Werror
  -DPC98_DOS -I${CMAKE_SOURCE_DIR})

set(DOS_LINK_SCRIPT ${CMAKE_SOURCE_DIR}/platform/dos/com.ld)
set(DOS_LD_FLAGS -m elf_i386 -nostdlib -static --gc-sections --no-warn-rwx-segments
  -z noexecstack --fatal-warnings -T ${DOS_LINK_SCRIPT})

# The start-up comes first in every link (com.ld also keeps it first).
set(DOS_PLATFORM_SOURCES
  platform/dos/crt0.cpp
  platform/dos/dos_console.cpp
  platform/dos/dos_files.cpp
  platform/dos/dos_process.cpp
  platform/dos/bios.cpp
  platform/common/format.cpp
  platform/common/eprintf.cpp
  platform/common/read_line.cpp
  platform/common/text_length.cpp
  platform/common/freestanding_mem.cpp)

# Compiles `source` (absolute) into `object` with the DOS flags.
function(_dos_compile source object)
  file(RELATIVE_PATH shown ${CMAKE_SOURCE_DIR} ${source})
  get_filename_component(object_dir ${object} DIRECTORY)
  file(MAKE_DIRECTORY ${object_dir})
  add_custom_command(
    OUTPUT ${object}
    COMMAND ${DOS_CXX} ${DOS_CXX_FLAGS} -MD -MF ${object}.d -c ${source} -o ${object}
    DEPENDS ${source}
    DEPFILE ${object}.d
    COMMENT "DOS C++ ${shown}"
    VERBATIM)
endfunction()

# The platform's objects are compiled once, here, and linked into every .COM.
set(DOS_PLATFORM_OBJECTS "")
foreach(source ${DOS_PLATFORM_SOURCES})
  set(object ${DOS_OBJECT_DIR}/platform/${source}.o)
  _dos_compile(${CMAKE_SOURCE_DIR}/${source} ${object})
  list(APPEND DOS_PLATFORM_OBJECTS ${object})
endforeach()
add_custom_target(dos_platform DEPENDS ${DOS_PLATFORM_OBJECTS})
if(NOT TARGET dos)
  add_custom_target(dos ALL)
endif()

function(add_dos_com target com_name)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "SOURCES")
  if(NOT arg_SOURCES)
    message(FATAL_ERROR "add_dos_com(${target}): no SOURCES")
  endif()

  set(objects "")
  foreach(source ${arg_SOURCES})
    get_filename_component(source ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${source})
    set(object ${DOS_OBJECT_DIR}/${target}/${relative}.o)
    _dos_compile(${source} ${object})
    list(APPEND objects ${object})
  endforeach()

  list(GET DOS_PLATFORM_OBJECTS 0 startup)
  set(platform_rest ${DOS_PLATFORM_OBJECTS})
  list(REMOVE_AT platform_rest 0)

  file(MAKE_DIRECTORY ${DOS_COM_DIR})
  set(elf ${DOS_OBJECT_DIR}/${target}/${com_name}.elf)
  set(com ${DOS_COM_DIR}/${com_name})
  add_custom_command(
    OUTPUT ${com}
    COMMAND ${DOS_LD} ${DOS_LD_FLAGS} -Map=${elf}.map -o ${elf} ${startup} ${objects} ${platform_rest}
    COMMAND ${DOS_OBJCOPY} -O binary ${elf} ${com}
    DEPENDS ${objects} ${DOS_PLATFORM_OBJECTS} ${DOS_LINK_SCRIPT}
    COMMENT "DOS link ${com_name}"
    VERBATIM)
  add_custom_target(${target} DEPENDS ${com})
  add_dependencies(${target} dos_platform)
  set_target_properties(${target} PROPERTIES DOS_COM_FILE ${com})
  add_dependencies(dos ${target})
endfunction()
