# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (package g++-mingw-w64-x86-64-posix).
# The posix-threads variant of the compiler is the one whose libstdc++ has std::thread.
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# Programs are linked statically (libstdc++, libgcc, winpthread), so a built .exe runs on its
# own, under Wine as on Windows, without any MinGW DLL beside it. When Wine is installed, it is
# the emulator through which CTest and test discovery run the test programs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(DAPPLEORB_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${DAPPLEORB_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DAPPLEORB_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${DAPPLEORB_MINGW_TRIPLE}-windres)

# Headers and libraries come from the MinGW tree only; tools (moc, uic, ...) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${DAPPLEORB_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config likewise reads only the MinGW tree's package files, never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} ${CMAKE_FIND_ROOT_PATH}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
    # Debian's wine64 package puts its loader outside PATH; the wine package adds a wrapper.
    find_program(DAPPLEORB_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
    if(DAPPLEORB_WINE)
        set(CMAKE_CROSSCOMPILING_EMULATOR ${DAPPLEORB_WINE})
    endif()
endif()
