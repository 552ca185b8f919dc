# SPDX-License-Identifier: MIT
# Cross-builds for 64-bit ARM Linux with Debian's aarch64-linux-gnu GCC,
# against a sysroot that holds the arm64 packages of the build dependencies
# (scripts/arm64-check makes one):
#
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DCMAKE_SYSROOT=SYSROOT ...
#
# The tests run under qemu's user-mode emulator, which takes the loader and
# the libraries from the sysroot; QEMU_CPU in the environment chooses the
# processor it emulates (for instance max, or max,sve=off for NEON only).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

if(NOT CMAKE_SYSROOT)
  message(FATAL_ERROR "Cross-building for arm64 needs -DCMAKE_SYSROOT=<the arm64 sysroot>")
endif()

# Libraries, headers and CMake packages from the sysroot only; programs
# (pkg-config, help2man, the emulator) from this machine.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads the sysroot's .pc files only and puts the sysroot in front
# of the paths they name.
set(ENV{PKG_CONFIG_LIBDIR}
    "${CMAKE_SYSROOT}/usr/lib/aarch64-linux-gnu/pkgconfig:${CMAKE_SYSROOT}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${CMAKE_SYSROOT}")

if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(QELP_QEMU_AARCH64 qemu-aarch64)
  if(QELP_QEMU_AARCH64)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${QELP_QEMU_AARCH64} -L ${CMAKE_SYSROOT})
  endif()
endif()
