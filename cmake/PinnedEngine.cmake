# The pinned engine: image/ and show/ as they stood at one revision of this repository, before
# the engine's latest round of speed work, kept only as the benchmarks' yardstick. scripts/bench
# times today's engine against it in one process, and each front end's benchmark runs a build of
# that front end on it beside the shipped one (AddFrontEnd's PINNED twin). Never installed,
# never tested: its frames are the golden table's by history.
#
# Its sources are not kept in the tree: they are read from the repository's history at configure
# time (git archive of kPinnedEngineRevision) into the build folder's pinned-engine/. A copy of
# the source without that history (a shallow clone, an unpacked archive) has no pinned engine:
# the rest of the build is the same, and pinned-engine-missing.txt in the build folder says why,
# which scripts/bench prints.
#
#   skyvale_pinned       the engine under its own names (StartDisplay, ComposeFrame, ...), for a
#                        front end linked against it in place of skyvale_show
#   skyvale_pinned_ns    the same sources inside namespace pinned (bench/PinnedEngine.h), so that
#                        it links into one program beside today's engine
include_guard(GLOBAL)

# The last revision before the third round of speed work ("image: in WebAssembly the lit tiles
# are cleared 16 bytes a store"); the benchmark figures in docs/performance.md are measured
# against it.
set(kPinnedEngineRevision f06c26702fb12a331d162f38f304520da983eebf)

set(pinned_root ${CMAKE_BINARY_DIR}/pinned-engine)
set(pinned_missing ${CMAKE_BINARY_DIR}/pinned-engine-missing.txt)
set(pinned_sources image/DibImage.cpp image/SmallDisc.cpp image/WalkedDisc.cpp show/Random.cpp
                   show/Geometry.cpp show/Trig.cpp show/Stars.cpp show/Trails.cpp show/Bursts.cpp
                   show/Display.cpp)

# Reads the revision's image/ and show/ into pinned_root, once; sets pinned_reason to why it
# could not, or to nothing.
function(FetchPinnedEngine)
  set(pinned_reason "" PARENT_SCOPE)
  set(stamp ${pinned_root}/revision.txt)
  if(EXISTS ${stamp})
    file(READ ${stamp} fetched)
    if(fetched STREQUAL kPinnedEngineRevision)
      return()
    endif()
  endif()
  find_package(Git QUIET)
  if(NOT GIT_FOUND)
    set(pinned_reason "git is not installed" PARENT_SCOPE)
    return()
  endif()
  # Only the history of this very tree: a copy of the source inside another clone would read
  # that clone's.
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --show-toplevel
                  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE top
                  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed ERROR_QUIET)
  if(NOT failed)
    file(REAL_PATH ${top} top)
    file(REAL_PATH ${PROJECT_SOURCE_DIR} source)
  endif()
  if(failed OR NOT top STREQUAL source)
    set(pinned_reason "the source folder is not a git clone of its own" PARENT_SCOPE)
    return()
  endif()
  execute_process(COMMAND ${GIT_EXECUTABLE} cat-file -e ${kPinnedEngineRevision}^{commit}
                  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} RESULT_VARIABLE failed ERROR_QUIET)
  if(failed)
    set(pinned_reason "this clone's history lacks revision ${kPinnedEngineRevision} (a shallow \
clone? git fetch --unshallow brings it)" PARENT_SCOPE)
    return()
  endif()
  file(REMOVE_RECURSE ${pinned_root})
  file(MAKE_DIRECTORY ${pinned_root})
  execute_process(COMMAND ${GIT_EXECUTABLE} archive --format=tar -o ${pinned_root}/engine.tar
                          ${kPinnedEngineRevision} image show
                  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} RESULT_VARIABLE failed
                  ERROR_VARIABLE error)
  if(NOT failed)
    execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf engine.tar WORKING_DIRECTORY ${pinned_root}
                    RESULT_VARIABLE failed ERROR_VARIABLE error)
  endif()
  file(REMOVE ${pinned_root}/engine.tar)
  if(failed)
    file(REMOVE_RECURSE ${pinned_root})
    string(STRIP "${error}" error)
    set(pinned_reason "git archive of revision ${kPinnedEngineRevision} failed: ${error}"
        PARENT_SCOPE)
    return()
  endif()
  file(WRITE ${stamp} ${kPinnedEngineRevision})
endfunction()

FetchPinnedEngine()
if(pinned_reason)
  file(WRITE ${pinned_missing} "no pinned engine: ${pinned_reason}\n")
  return()
endif()
file(REMOVE ${pinned_missing})

# Its own folder comes first on the include path, so "show/Stars.h" is the pinned one's; a front
# end built on it includes the project's show/Display.h, whose declarations the pinned face's
# match.
set(plain_sources ${pinned_sources})
list(TRANSFORM plain_sources PREPEND ${pinned_root}/)
add_library(skyvale_pinned STATIC EXCLUDE_FROM_ALL ${plain_sources})
target_include_directories(skyvale_pinned PRIVATE ${pinned_root})
target_link_libraries(skyvale_pinned PRIVATE skyvale_warnings)

if(NOT EMSCRIPTEN AND NOT WIN32)
  # One wrapper per source: the standard headers first, outside the namespace, then the source
  # inside it (its own includes of the standard headers then add nothing).
  set(wrapped_sources)
  foreach(source ${pinned_sources})
    string(REPLACE "/" "_" name ${source})
    set(wrapper ${CMAKE_BINARY_DIR}/pinned_ns/${name})
    file(CONFIGURE OUTPUT ${wrapper} CONTENT
         "#include \"bench/PinnedEngine.h\"\nnamespace pinned {\n#include \"${source}\"\n}\n")
    list(APPEND wrapped_sources ${wrapper})
  endforeach()
  add_library(skyvale_pinned_ns STATIC EXCLUDE_FROM_ALL ${wrapped_sources})
  target_include_directories(skyvale_pinned_ns PRIVATE ${pinned_root} ${PROJECT_SOURCE_DIR}
                                               PUBLIC ${CMAKE_BINARY_DIR})
  target_link_libraries(skyvale_pinned_ns PRIVATE skyvale_warnings)
endif()
