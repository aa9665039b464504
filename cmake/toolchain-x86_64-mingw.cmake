# Cross toolchain of the 64-bit twin: the same sources for 64-bit Windows,
# which these machines run at full speed under wine64.
set(CMAKE_SYSTEM_PROCESSOR x86_64)  # libjpeg-turbo picks its x86-64 SIMD from this
set(TOOLCHAIN_PREFIX x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)
