# Writes the site into SITE: the page, its script, its manifest and the service worker, whose
# store is named after the hash of every file, the module and the icons included, so that each
# new build replaces the old.
file(MAKE_DIRECTORY ${SITE})
set(hashes "")
foreach(file index.html skyvale.js sw.js manifest.webmanifest)
  file(SHA256 ${SOURCE}/${file} hash)
  string(APPEND hashes ${hash})
endforeach()
foreach(file skyvale.wasm favicon.ico icon-192.png icon-512.png icon-maskable-512.png)
  file(SHA256 ${SITE}/${file} hash)
  string(APPEND hashes ${hash})
endforeach()
string(SHA256 SITE_VERSION "${hashes}")
string(SUBSTRING ${SITE_VERSION} 0 16 SITE_VERSION)
foreach(file index.html skyvale.js manifest.webmanifest)
  configure_file(${SOURCE}/${file} ${SITE}/${file} COPYONLY)
endforeach()
configure_file(${SOURCE}/sw.js ${SITE}/sw.js @ONLY)
