# The site's files, the one list of them: the build writes them into the site folder, the
# service worker keeps them for offline use, each checked against its hash, and the package
# ships them. The worker itself (sw.js) is written beside them and never kept by itself.
#   SiteSources  copied from web/ (the script told the module's hash on the way)
#   SiteBuilt    made by the build: the module and the icons
set(SiteSources index.html skyvale.css skyvale.js manifest.webmanifest)
set(SiteBuilt skyvale.wasm favicon.ico icon-192.png icon-512.png icon-maskable-512.png)
