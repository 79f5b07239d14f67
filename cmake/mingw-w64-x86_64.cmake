# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (package g++-mingw-w64-x86-64-posix).
#
#   cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#   cmake --build build-win64
#
# The programs are linked statically and need nothing beside them. When Wine is installed, it is
# the emulator through which CTest and test discovery run the test programs.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(DAPPLEORB_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
