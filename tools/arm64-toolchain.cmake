# Cross build for arm64 (Raspberry Pi OS bookworm 64-bit and other arm64
# Debian 12 machines) on an amd64 Debian 12: Debian's cross compiler
# (crossbuild-essential-arm64) against an arm64 root of Debian's packages
# that tools/arm64-sysroot.sh makes, by default in the build folder:
#
#   tools/arm64-sysroot.sh build-arm64/sysroot
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=tools/arm64-toolchain.cmake ...
#
# PAINEL_ARM64_SYSROOT names another root.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# The toolchain file is read again by every try_compile, in a build folder
# of its own: the root comes from the cache, passed on to those.
if(NOT PAINEL_ARM64_SYSROOT)
  set(PAINEL_ARM64_SYSROOT "${CMAKE_BINARY_DIR}/sysroot" CACHE PATH "The arm64 root to build against")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PAINEL_ARM64_SYSROOT)
if(NOT EXISTS "${PAINEL_ARM64_SYSROOT}/.complete")
  message(FATAL_ERROR "No arm64 root in ${PAINEL_ARM64_SYSROOT}: make it with "
                      "tools/arm64-sysroot.sh ${PAINEL_ARM64_SYSROOT}")
endif()
set(CMAKE_SYSROOT "${PAINEL_ARM64_SYSROOT}")
# CMake learns the compiler's own include folders (those it leaves out of
# the command lines) from a test compile. ccache with a base folder would
# rewrite --sysroot there into a path relative to a scratch folder, which
# CMake then resolves wrongly: the root's /usr/include would be passed again
# with -isystem, ahead of the compiler's C++ headers. Not for that compile.
unset(ENV{CCACHE_BASEDIR})

# Libraries, headers and CMake packages from the root only; programs (moc,
# rcc, the compiler) from this machine. Qt's code generators are the host's
# own Qt of the same version.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
# pkg-config reads the root's .pc files only, and prefixes their paths.
set(ENV{PKG_CONFIG_LIBDIR}
    "${PAINEL_ARM64_SYSROOT}/usr/lib/aarch64-linux-gnu/pkgconfig:${PAINEL_ARM64_SYSROOT}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${PAINEL_ARM64_SYSROOT}")

# The .deb (deploy/): its architecture, and the database of the root's
# packages that dpkg-shlibdeps reads.
set(PAINEL_DEB_ARCHITECTURE arm64)
set(PAINEL_SHLIBDEPS_ADMINDIR "${PAINEL_ARM64_SYSROOT}/var/lib/painel-shlibdeps")

# Test programs run under user-mode emulation, with the root as the place
# their loader and libraries come from.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L "${PAINEL_ARM64_SYSROOT}")
