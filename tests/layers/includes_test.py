#!/usr/bin/env python3
"""The includes follow the layers: image/ under show/ under the front ends.

    includes_test.py SOURCE-FOLDER

- image/ includes the C++ standard library, the compiler's SSE2 and NEON intrinsics
  (emmintrin.h and arm_neon.h, part of gcc and clang on every x86 and ARM target, no
  platform's) and its own headers, nothing else;
- show/ includes the standard library, its own headers and image/;
- front/, what the front ends share (command-line option tables and numbers, shown words, the
  surface limit), sits beside the engine: it includes the standard library and its own
  headers, nothing else, and the engine does not include it;
- a front end (shell/, x11/, tools/, web/, wayland/) includes of the engine only show/Display.h, besides its
  own headers, front/ and whatever its platform offers;
- the CMake files of image/ and show/ name no platform.

bench/ and the tests of inner units may include what they measure or test, so they are not
held here.
"""

import os
import re
import sys

STANDARD = set("""
algorithm any array atomic bitset cassert cctype cerrno cfenv cfloat charconv chrono cinttypes
climits clocale cmath codecvt complex condition_variable csetjmp csignal cstdarg cstddef cstdint
cstdio cstdlib cstring ctime cuchar cwchar cwctype deque exception execution filesystem
forward_list fstream functional future initializer_list iomanip ios iosfwd iostream istream
iterator limits list locale map memory memory_resource mutex new numeric optional ostream queue
random ratio regex scoped_allocator set shared_mutex sstream stack stdexcept streambuf string
string_view system_error thread tuple type_traits typeindex typeinfo unordered_map
unordered_set utility valarray variant vector
""".split())

# The compiler's own headers that the engine may use; each is guarded by the compiler's macro.
COMPILER = {"emmintrin.h", "arm_neon.h"}

ENGINE = ("image/", "show/")
FRONT_ENDS = ("shell", "x11", "tools", "web", "wayland")
SOURCE = re.compile(r"\.(c|cc|cpp|h|hpp|in)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
PLATFORM = re.compile(r"\b(WIN32|MINGW|MSVC|APPLE|UNIX|X11|EMSCRIPTEN|CMAKE_SYSTEM_NAME)\b")


def includes(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if m:
                yield number, m.group(1), m.group(2)


def sources(folder):
    for top, _, files in os.walk(folder):
        for name in sorted(files):
            if SOURCE.search(name):
                yield os.path.join(top, name)


def main():
    root = os.path.abspath(sys.argv[1])
    problems = []

    def check(layer, allowed_own, allow_platform, engine_allowed, engine_rule):
        folder = os.path.join(root, layer)
        if not os.path.isdir(folder):
            return
        for path in sources(folder):
            where = os.path.relpath(path, root)
            for number, kind, name in includes(path):
                if kind == "<":
                    if not allow_platform and name not in STANDARD and name not in COMPILER:
                        problems.append(f"{where}:{number}: <{name}> is not the C++ standard library")
                elif name.startswith(ENGINE):
                    if not engine_allowed(name):
                        problems.append(f"{where}:{number}: \"{name}\": {engine_rule}")
                elif not name.startswith(allowed_own):
                    problems.append(f"{where}:{number}: \"{name}\" belongs to another layer")

    check("image", ("image/",), False, lambda name: name.startswith("image/"),
          "image/ is the bottom layer")
    check("show", ("show/",), False, lambda name: True, "")
    check("front", ("front/",), False, lambda name: False,
          "front/ sits beside the engine, not above it")
    for front in FRONT_ENDS:
        check(front, (front + "/", "front/"), True, lambda name: name == "show/Display.h",
              "a front end includes only show/Display.h of the engine")

    for layer in ("image", "show", "front"):
        path = os.path.join(root, layer, "CMakeLists.txt")
        with open(path) as f:
            for number, line in enumerate(f, 1):
                if PLATFORM.search(line.split("#", 1)[0]):
                    problems.append(f"{layer}/CMakeLists.txt:{number}: names a platform: {line.strip()}")

    for problem in problems:
        print(f"FAIL {problem}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
