# The Debian package of the Linux display: skyvale, its settings for the xscreensaver daemon and
# its manual page (the "x11" install component), built by scripts/package with CPack.
set(kPackageMaintainer "Skyvale developers <skyvale@localhost>"
    CACHE STRING "Maintainer field of the Debian package")

# Installing and packaging take what is already built: scripts/package builds skyvale first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME skyvale)
set(CPACK_PACKAGE_VENDOR "Skyvale")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "fireworks display for the xscreensaver daemon")
# The Debian description: the summary line, then the longer text.
set(CPACK_COMPONENT_X11_DESCRIPTION
    "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}\nSkyvale draws bursts of coloured stars with white and red heads that rise out of the dark, spread, fall and fade, entirely in software. This package holds the display program for the xscreensaver daemon, its settings for xscreensaver-settings and its manual page.")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL x11)
set(CPACK_DEBIAN_X11_PACKAGE_NAME skyvale)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${kPackageMaintainer}")
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries it links (libc, libstdc++, libX11, libXext) as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS xscreensaver)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
