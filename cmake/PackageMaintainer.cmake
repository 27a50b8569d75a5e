# The maintainer field of the Debian package must be one name and one mail address at a real,
# dotted host: the package tools refuse a host such as localhost and a field they cannot parse.
#
#   cmake -DkPackageMaintainer="Jane Doe <jane@example.org>" -P cmake/PackageMaintainer.cmake
#
# checks a value on its own (exit 0, or one line and a failure); cmake/Package.cmake checks the
# build's setting the same way.
function(CheckPackageMaintainer value)
  if(NOT value MATCHES "^[^<>@]*[^<>@ ] <[^<>@ ]+@[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)+>$"
     OR value MATCHES "@([^>]*\\.)?(localhost|localdomain|local|invalid)>$")
    message(FATAL_ERROR "kPackageMaintainer \"${value}\" is not a name and a mail address at "
                        "a real host, as in \"Jane Doe <jane@example.org>\"")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  CheckPackageMaintainer("${kPackageMaintainer}")
endif()
