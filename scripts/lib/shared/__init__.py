"""What the tests and the scripts share: a private Xvfb display, the Wine environment and the
command-line parser of the Python helpers."""
