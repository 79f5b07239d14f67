# Cross-compiles for 32-bit Windows with Debian's MinGW-w64 (package g++-mingw-w64-i686-posix).
# The programs run on 32-bit Windows and, as 32-bit programs, on 64-bit Windows too.
#
#   cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
#   cmake --build build-win32
#
# The programs are linked statically and need nothing beside them. When Wine's 32-bit half is
# installed, Wine is the emulator through which CTest and test discovery run the test programs.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(DAPPLEORB_MINGW_TRIPLE i686-w64-mingw32)

# Double arithmetic on SSE2, as on x86-64: the fast engine's error bound is proven for doubles
# rounded once, which the x87 unit's wider registers would round twice. The extended arithmetic
# stays on the x87 unit. Windows promises callbacks and thread entry points only 4-byte stack
# alignment, so functions that keep SSE values on the stack realign it.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse -mstackrealign")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse -mstackrealign")

include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
