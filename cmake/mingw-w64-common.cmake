# Shared part of the mingw-w64 toolchain files: Debian's cross compilers (the posix thread
# model, so the whole C++ library is there), the target's own sysroot for every library
# and header, and Wine to run what is built (tests, test discovery).
#
# The including file sets BREVINOR_MINGW_TRIPLE and CMAKE_SYSTEM_PROCESSOR first.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${BREVINOR_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BREVINOR_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${BREVINOR_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${BREVINOR_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Statically linked: brevinor-cli.exe needs no DLL beside it (no libstdc++, libgcc or
# winpthread DLL).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Wine runs the programs in a prefix of the build folder's own, quietly, without asking to
# install Mono or Gecko (console programs need neither). A 64-bit program goes straight to
# Debian's 64-bit loader: the wine command prefers the 32-bit one whenever wine32 is
# installed, which fails on a kernel that runs no 32-bit programs.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64" AND EXISTS /usr/lib/wine/wine64)
  set(BREVINOR_WINE /usr/lib/wine/wine64)
else()
  find_program(BREVINOR_WINE wine)
endif()
if(BREVINOR_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      env WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
      WINELOADER=${BREVINOR_WINE} ${BREVINOR_WINE})
endif()
