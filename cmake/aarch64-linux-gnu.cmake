# Cross build for 64-bit ARM Linux (Debian's arm64: Raspberry Pi OS and Debian on ARM boards)
# with Debian's cross compiler. The X11 libraries come from Debian's arm64 packages installed
# beside the native ones (multiarch); the programs run under qemu's user-mode emulator for the
# tests, with the arm64 C library as their root.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

find_program(CMAKE_C_COMPILER NAMES aarch64-linux-gnu-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES aarch64-linux-gnu-g++ REQUIRED)

# Headers are shared between the architectures in /usr/include; the libraries are those of
# /usr/lib/aarch64-linux-gnu and the cross compiler's own /usr/aarch64-linux-gnu.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu /usr)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(SKYVALE_QEMU_AARCH64 qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${SKYVALE_QEMU_AARCH64};-L;/usr/aarch64-linux-gnu)
