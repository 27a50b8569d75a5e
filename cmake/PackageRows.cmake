# A front end's rows of the Debian package (the "x11" install component, cmake/Package.cmake),
# written in the front end's own folder, the way Debian installs them:
#
#   PackageProgram(<target> <folder>)    the program into <folder> under the prefix; a stripped
#                                        install drops the compilers' version notes too, as
#                                        Debian's own strip step does
#   HardenPackagedFolder()              the folder's later targets built as Debian hardens
#   PackageManualPage(<page> <section>)  the page into man<section>, compressed at the highest
#                                        level without a name or time stamp in the gzip header,
#                                        so that the same text always gives the same bytes
#
# Each row's target is one that skyvale-package-parts depends on: scripts/package builds that
# one target before CPack, whichever front ends the tree holds.
# The install folders are variables of the including folder's scope: set in each.
include(GNUInstallDirs)
include_guard(GLOBAL)
find_program(SKYVALE_GZIP gzip REQUIRED)
if(NOT TARGET skyvale-package-parts)
  add_custom_target(skyvale-package-parts)
endif()

# HardenPackagedFolder(): every target made after it in the calling folder is hardened as
# Debian builds its own programs: checked memory and string calls where the compiler knows the
# sizes, a guard word checked on return from every function with an array or an address taken
# on its stack, and relocations resolved at start and then read-only. The sanitizers bring
# their own checks, and the fortified calls need an optimised build. A macro, so that the
# options are the calling folder's.
macro(HardenPackagedFolder)
  if(NOT SKYVALE_SANITIZE)
    add_compile_options(
      "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      add_compile_options(-fstack-protector-strong)
    endif()
    add_link_options(LINKER:-z,relro LINKER:-z,now)
  endif()
endmacro()

function(PackageProgram target folder)
  install(TARGETS ${target} RUNTIME DESTINATION ${folder} COMPONENT x11)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
          \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${folder}/$<TARGET_FILE_NAME:${target}>\"
          COMMAND_ERROR_IS_FATAL ANY)
    endif()" COMPONENT x11)
  add_dependencies(skyvale-package-parts ${target})
endfunction()

function(PackageManualPage page section)
  get_filename_component(source ${page} ABSOLUTE)
  get_filename_component(name ${page} NAME)
  set(compressed ${CMAKE_CURRENT_BINARY_DIR}/package-files/${name}.gz)
  add_custom_command(OUTPUT ${compressed}
                     COMMAND sh -c "mkdir -p \"$(dirname \"$2\")\" && \"$0\" -9nc \"$1\" > \"$2\""
                             ${SKYVALE_GZIP} ${source} ${compressed}
                     DEPENDS ${source} VERBATIM)
  string(MAKE_C_IDENTIFIER ${name} id)
  add_custom_target(package-page-${id} ALL DEPENDS ${compressed})
  install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT x11)
  add_dependencies(skyvale-package-parts package-page-${id})
endfunction()
