# AddFrontEnd: a front end's program on the engine, and when asked its pinned twin, the same
# program on the pinned engine (cmake/PinnedEngine.cmake) for the benchmarks to run beside it.
#
#   AddFrontEnd(<target> [WIN32] SOURCES <source>... [LIBRARIES <library>...]
#               [PINNED <twin> [PINNED_FOLDER <folder>]])
#
# AddFrontEnd links the engine (skyvale_show) and the project's warnings itself; LIBRARIES are
# the front end's own and its platform's, and must not bring in the engine, which the twin could
# then not swap. The twin is made at the end of the calling folder from the target as it stands
# then: its sources, libraries (skyvale_pinned in place of skyvale_show), definitions, compile
# and link options, include folders and suffix, so settings made after the call hold for both,
# and the folder's own options and source properties apply to both alike. The twin is named
# <twin> and built only on demand; with PINNED_FOLDER it keeps the target's output name and is
# written to <folder>. Without the pinned engine there is no twin, and nothing else changes.
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/PinnedEngine.cmake)

function(AddFrontEnd target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "WIN32" "PINNED;PINNED_FOLDER" "SOURCES;LIBRARIES")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "AddFrontEnd(${target}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_SOURCES)
    message(FATAL_ERROR "AddFrontEnd(${target}): no SOURCES")
  endif()
  if(arg_PINNED_FOLDER AND NOT arg_PINNED)
    message(FATAL_ERROR "AddFrontEnd(${target}): PINNED_FOLDER without PINNED")
  endif()
  set(kind)
  if(arg_WIN32)
    set(kind WIN32)
  endif()
  add_executable(${target} ${kind} ${arg_SOURCES})
  target_link_libraries(${target} PRIVATE ${arg_LIBRARIES} skyvale_show skyvale_warnings)
  if(arg_PINNED AND TARGET skyvale_pinned)
    foreach(library ${arg_LIBRARIES})
      CheckNoEngine(${target} ${library} "")
    endforeach()
    # The arguments are written into the deferred call now; it runs when the folder is done.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL AddPinnedTwin [[${target}]] \
[[${arg_PINNED}]] [[${arg_PINNED_FOLDER}]])")
  endif()
endfunction()

# Fails the configuration when library, or a library it links, is the engine.
function(CheckNoEngine target library seen)
  string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" library "${library}")
  if(library STREQUAL "skyvale_show")
    message(FATAL_ERROR "AddFrontEnd(${target}): a library in LIBRARIES links skyvale_show, so "
                        "its pinned twin would have both engines: link the engine through "
                        "AddFrontEnd alone")
  endif()
  if(NOT TARGET ${library} OR library IN_LIST seen)
    return()
  endif()
  get_target_property(aliased ${library} ALIASED_TARGET)
  if(aliased)
    set(library ${aliased})
  endif()
  get_target_property(type ${library} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY" OR type MATCHES "^(STATIC|SHARED|MODULE|OBJECT)_LIBRARY$")
    get_target_property(links ${library} INTERFACE_LINK_LIBRARIES)
    if(links)
      list(APPEND seen ${library})
      foreach(link ${links})
        CheckNoEngine(${target} "${link}" "${seen}")
      endforeach()
    endif()
  endif()
endfunction()

function(AddPinnedTwin target twin folder)
  get_target_property(sources ${target} SOURCES)
  add_executable(${twin} EXCLUDE_FROM_ALL ${sources})
  get_target_property(libraries ${target} LINK_LIBRARIES)
  list(TRANSFORM libraries REPLACE "^skyvale_show$" skyvale_pinned)
  target_link_libraries(${twin} PRIVATE ${libraries})
  # Set rather than appended: the twin starts with the folder's own settings, which the target's
  # values hold already.
  foreach(property WIN32_EXECUTABLE SUFFIX COMPILE_DEFINITIONS COMPILE_OPTIONS
                   INCLUDE_DIRECTORIES LINK_OPTIONS)
    get_target_property(values ${target} ${property})
    if(values)
      set_property(TARGET ${twin} PROPERTY ${property} "${values}")
    endif()
  endforeach()
  if(folder)
    get_target_property(name ${target} OUTPUT_NAME)
    if(name)
      set_target_properties(${twin} PROPERTIES OUTPUT_NAME ${name})
    endif()
    set_target_properties(${twin} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${folder})
  endif()
endfunction()
