# Writes the site into SITE, beside the module and the icons the build made there: the page's
# sources, its script told the module's hash, and the service worker told every file's hash, its
# store named after them all, so that each new build replaces the old and no file of another
# build is ever kept. SITE.files lists the files, one a line, for the package and the tests.
include(${CMAKE_CURRENT_LIST_DIR}/SiteFiles.cmake)

# A file's integrity value, as a browser checks it: "sha256-" and the digest in base64.
function(integrity_of path out)
  file(SHA256 ${path} hex)
  set(alphabet "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
  # The 32 bytes as eleven groups of three, the last one padded with a zero byte, whose
  # character becomes "=".
  string(APPEND hex "00")
  set(text "")
  foreach(at RANGE 0 60 6)
    string(SUBSTRING ${hex} ${at} 6 group)
    math(EXPR value "0x${group}")
    foreach(shift 18 12 6 0)
      math(EXPR index "(${value} >> ${shift}) & 63")
      string(SUBSTRING ${alphabet} ${index} 1 character)
      string(APPEND text ${character})
    endforeach()
  endforeach()
  string(SUBSTRING ${text} 0 43 text)
  set(${out} "sha256-${text}=" PARENT_SCOPE)
endfunction()

file(MAKE_DIRECTORY ${SITE})
integrity_of(${SITE}/skyvale.wasm MODULE_INTEGRITY)
foreach(file ${SiteSources})
  if(file STREQUAL "skyvale.js")
    configure_file(${SOURCE}/${file} ${SITE}/${file} @ONLY)
  else()
    configure_file(${SOURCE}/${file} ${SITE}/${file} COPYONLY)
  endif()
endforeach()

# The worker's table of files and their hashes; the folder's own address is the page.
set(entries "")
set(hashes "")
foreach(file ${SiteSources} ${SiteBuilt})
  integrity_of(${SITE}/${file} value)
  if(file STREQUAL "index.html")
    list(APPEND entries "\"./\": \"${value}\"")
  endif()
  list(APPEND entries "\"${file}\": \"${value}\"")
  string(APPEND hashes ${value})
endforeach()
file(SHA256 ${SOURCE}/sw.js hash)
string(APPEND hashes ${hash})
string(SHA256 SITE_VERSION "${hashes}")
string(SUBSTRING ${SITE_VERSION} 0 16 SITE_VERSION)
list(JOIN entries ",\n  " SITE_FILES)
set(SITE_FILES "{\n  ${SITE_FILES},\n}")
configure_file(${SOURCE}/sw.js ${SITE}/sw.js @ONLY)

list(JOIN SiteSources "\n" listed)
list(JOIN SiteBuilt "\n" built)
file(WRITE ${SITE}.files "sw.js\n${listed}\n${built}\n")
