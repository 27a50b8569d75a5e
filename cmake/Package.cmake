# The Debian package of the Linux display: skyvale, its settings for the xscreensaver daemon,
# its manual page and the package's documents (the "x11" install component), built by
# scripts/package with CPack.
#
# The maintainer is whoever builds and ships the package: set kPackageMaintainer to a real
# "Name <address>". The default names the project at its own domain.
set(kPackageMaintainer "Skyvale developers <skyvale@skyvale.example.org>"
    CACHE STRING "Maintainer field of the Debian package: Name <user@host.domain>")
# A build folder configured before there was a real default still holds the old placeholder.
if(kPackageMaintainer STREQUAL "Skyvale developers <skyvale@localhost>")
  set_property(CACHE kPackageMaintainer PROPERTY VALUE
               "Skyvale developers <skyvale@skyvale.example.org>")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/PackageMaintainer.cmake)
CheckPackageMaintainer("${kPackageMaintainer}")

# The changelog's newest entry must be the version being packaged.
file(STRINGS ${PROJECT_SOURCE_DIR}/x11/package/changelog.in changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^skyvale \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "x11/package/changelog.in starts with \"${changelog_top}\": add an entry "
                      "for version ${PROJECT_VERSION} at its top")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/x11/package/changelog.in)
set(package_files ${CMAKE_BINARY_DIR}/package-files)
configure_file(${PROJECT_SOURCE_DIR}/x11/package/changelog.in ${package_files}/changelog @ONLY)

# The package's own documents; each front end's programs and manual pages are its own rows, in
# its folder (cmake/PackageRows.cmake). The changelog is compressed as Debian compresses it, at
# the highest level, without a name or time stamp in the gzip header.
include(${CMAKE_CURRENT_LIST_DIR}/PackageRows.cmake)
add_custom_command(OUTPUT ${package_files}/changelog.gz
                   COMMAND sh -c "\"$0\" -9nc \"$1\" > \"$2\"" ${SKYVALE_GZIP}
                           ${package_files}/changelog ${package_files}/changelog.gz
                   DEPENDS ${package_files}/changelog VERBATIM)
add_custom_target(skyvale-docs ALL DEPENDS ${package_files}/changelog.gz)
add_dependencies(skyvale-package-parts skyvale-docs)
install(FILES ${package_files}/changelog.gz x11/package/copyright x11/package/README.Debian
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/skyvale COMPONENT x11)

# Installing and packaging take what is already built: scripts/package builds the programs and
# the documents first (skyvale-package-parts).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME skyvale)
set(CPACK_PACKAGE_VENDOR "Skyvale")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The synopsis line of the Debian description; the longer text below follows it, wrapped as
# the package tools show it, and does not repeat it.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "fireworks display for the xscreensaver daemon")
string(CONCAT CPACK_COMPONENT_X11_DESCRIPTION
       "Skyvale draws bursts of coloured stars with white and red heads that rise\n"
       "out of the dark, spread, fall and fade, entirely in software.\n"
       "\n"
       "This package holds the display program for the xscreensaver daemon, its\n"
       "settings for xscreensaver-settings, a command that adds it to the user's\n"
       "list of the daemon's programs, skyvale-render, which renders the display\n"
       "without a window to pictures and videos, and their manual pages.")
if(TARGET skyvale-wayland)
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "fireworks display for xscreensaver and Wayland desktops")
  string(APPEND CPACK_COMPONENT_X11_DESCRIPTION
         "\n"
         "\n"
         "On Wayland desktops, skyvale-wayland shows the display over every output\n"
         "for an idle daemon such as swayidle.")
endif()
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL x11)
set(CPACK_DEBIAN_X11_PACKAGE_NAME skyvale)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${kPackageMaintainer}")
# A cross build's package is of the target's architecture (arm64 for the 64-bit ARM build), not
# the build machine's, which CPack would ask dpkg for.
if(CMAKE_CROSSCOMPILING)
  find_program(SKYVALE_DPKG_ARCHITECTURE dpkg-architecture REQUIRED)
  execute_process(COMMAND ${SKYVALE_DPKG_ARCHITECTURE} -t${CMAKE_LIBRARY_ARCHITECTURE}
                          -qDEB_HOST_ARCH
                  OUTPUT_VARIABLE package_architecture OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE architecture_found ERROR_QUIET)
  if(NOT architecture_found EQUAL 0 OR package_architecture STREQUAL "")
    message(FATAL_ERROR "dpkg-architecture knows no Debian architecture for the target "
                        "${CMAKE_LIBRARY_ARCHITECTURE}: set CMAKE_LIBRARY_ARCHITECTURE in the "
                        "toolchain file")
  endif()
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${package_architecture})
endif()
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries it links (libc, libstdc++, libX11, libXext; libwayland-client and libxkbcommon
# for skyvale-wayland) as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS xscreensaver)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
