"""What the tests and the scripts share: a private Xvfb display, the Wine environment, the
request handlers of the browser page's site and the command-line parser of the Python
helpers."""
