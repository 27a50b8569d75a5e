"""The command-line parser of the Python helpers."""

import argparse
import sys


class Parser(argparse.ArgumentParser):
    """argparse, with a usage error as one line on stderr and exit status 2; --help prints the
    caller's opening comment as it is written."""

    def __init__(self, description, **options):
        options.setdefault("formatter_class", argparse.RawDescriptionHelpFormatter)
        super().__init__(description=description, **options)

    def error(self, message):
        sys.stderr.write(f"{self.prog}: {message} (see --help)\n")
        sys.exit(2)
