# Cross-building for 64-bit Windows with Debian's MinGW-w64 (posix threads,
# so std::thread and std::mutex work). Used for Qt itself (scripts/windows/qt.sh)
# and for Kavel (scripts/windows/build.sh).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(_kavel_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_kavel_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_kavel_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${_kavel_mingw}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${_kavel_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
