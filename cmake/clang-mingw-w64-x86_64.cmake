# Second compiler: clang targeting x86_64-w64-mingw32, with the same MinGW-w64
# headers and libraries (and the posix-model libstdc++) as the GCC build.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(_triple x86_64-w64-mingw32)
set(_sysroot /usr/${_triple})
file(GLOB _gcc_dirs LIST_DIRECTORIES true /usr/lib/gcc/${_triple}/*-posix)
list(SORT _gcc_dirs)
list(POP_BACK _gcc_dirs _gcc)
if(NOT _gcc)
    message(FATAL_ERROR "no posix-model MinGW-w64 GCC under /usr/lib/gcc/${_triple} (package g++-mingw-w64-x86-64-posix)")
endif()

find_program(_clang NAMES clang clang-14 REQUIRED)
find_program(_clangxx NAMES clang++ clang++-14 REQUIRED)
set(CMAKE_C_COMPILER ${_clang})
set(CMAKE_CXX_COMPILER ${_clangxx})
set(CMAKE_C_COMPILER_TARGET ${_triple})
set(CMAKE_CXX_COMPILER_TARGET ${_triple})
set(CMAKE_RC_COMPILER ${_triple}-windres)
set(CMAKE_MC_COMPILER ${_triple}-windmc)
set(CMAKE_DLLTOOL ${_triple}-dlltool CACHE FILEPATH "dlltool for import libraries")
# binutils strip: llvm-strip 14 refuses the symbol tables of these DLLs.
set(CMAKE_STRIP /usr/bin/${_triple}-strip CACHE FILEPATH "strip for the installed binaries" FORCE)

set(CMAKE_C_FLAGS_INIT "--sysroot=${_sysroot}")
set(CMAKE_CXX_FLAGS_INIT "--sysroot=${_sysroot} -nostdinc++ -isystem ${_gcc}/include/c++ -isystem ${_gcc}/include/c++/${_triple} -isystem ${_gcc}/include/c++/backward")
# -pthread: libstdc++ and libgcc_eh, which clang puts last, need winpthread,
# and -pthread names it inside the driver's own library group. Linked whole
# instead, its version resource would collide with the module's own.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-L${_gcc} -Wno-unused-command-line-argument -pthread")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-L${_gcc} -Wno-unused-command-line-argument -pthread")
set(CMAKE_CXX_STANDARD_LIBRARIES "-lstdc++" CACHE STRING "" FORCE)

set(CMAKE_FIND_ROOT_PATH ${_sysroot})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
