# Run after the renaming: stops the build if Unicorn's static library still
# calls a C function that hands out heap memory, so that a newer library
# cannot mix the two heaps (a block of one freed into the other) unseen.
#   cmake -DNM=<nm> -DARCHIVE=<renamed archive> -P emulator_heap_check.cmake
set(heap_functions
  malloc calloc realloc reallocarray free posix_memalign aligned_alloc memalign valloc pvalloc
  strdup strndup asprintf vasprintf __asprintf_chk __vasprintf_chk getline getdelim realpath
  open_memstream scandir)
execute_process(COMMAND ${NM} --undefined-only ${ARCHIVE} OUTPUT_VARIABLE undefined ERROR_QUIET
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${NM} could not read ${ARCHIVE}")
endif()
foreach(name IN LISTS heap_functions)
  if(undefined MATCHES "[ \t]U ${name}\n")
    message(FATAL_ERROR "Unicorn's static library calls ${name}, which pc98run/emulator_heap.syms does not rename")
  endif()
endforeach()
