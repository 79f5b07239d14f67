# What the two Windows toolchain files share; each sets DAPPLEORB_MINGW_TRIPLE and
# CMAKE_SYSTEM_PROCESSOR first. Debian's posix-threads variant of MinGW-w64 is the one whose
# libstdc++ has std::thread.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${DAPPLEORB_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DAPPLEORB_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${DAPPLEORB_MINGW_TRIPLE}-windres)

# Headers and libraries come from the MinGW tree only; tools from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${DAPPLEORB_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config likewise reads only the MinGW tree's package files, never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} ${CMAKE_FIND_ROOT_PATH}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# Everything linked statically (libstdc++, libgcc, winpthread), so that a built .exe runs on its
# own, under Wine as on Windows, with no MinGW DLL beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
    # Debian's wine package puts a wrapper on PATH that starts the loader of the program's own
    # architecture; wine64 alone keeps its loader outside PATH and runs 64-bit programs only.
    if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
        set(wine_names wine wine64)
    else()
        set(wine_names wine)
    endif()
    find_program(DAPPLEORB_WINE NAMES ${wine_names} PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
    if(DAPPLEORB_WINE)
        set(CMAKE_CROSSCOMPILING_EMULATOR ${DAPPLEORB_WINE})
    endif()
endif()
