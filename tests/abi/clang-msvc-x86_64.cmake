# clang for x86_64-pc-windows-msvc with lld-link: the MSVC ABI on a machine
# without Visual C++. There is no MSVC C runtime here, so try_compile builds
# static libraries only and nothing links a default library.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
find_program(_clangxx NAMES clang++ clang++-14 REQUIRED)
set(CMAKE_CXX_COMPILER ${_clangxx})
set(CMAKE_CXX_COMPILER_TARGET x86_64-pc-windows-msvc)
find_program(CMAKE_LINKER NAMES lld-link lld-link-14 REQUIRED)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_CXX_STANDARD_LIBRARIES "" CACHE STRING "" FORCE)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
