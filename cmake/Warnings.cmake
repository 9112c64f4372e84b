# Warning set shared by every target of the project.
add_library(vyr_warnings INTERFACE)
if(MSVC)
    target_compile_options(vyr_warnings INTERFACE /W4 /permissive-)
    if(VYR_WARNINGS_AS_ERRORS)
        target_compile_options(vyr_warnings INTERFACE /WX)
    endif()
else()
    target_compile_options(vyr_warnings INTERFACE
        -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
        -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Wnull-dereference
        -Wformat=2)
    if(VYR_WARNINGS_AS_ERRORS)
        target_compile_options(vyr_warnings INTERFACE -Werror)
    endif()
endif()

# Windows 7 API level and the wide-character API throughout.
add_library(vyr_platform INTERFACE)
# Includes are written from the repository's root ("base/trace/ModuleTrace.h"),
# so a header's name says which floor it belongs to. Which of a library's
# headers the others may include is its PUBLIC_HEADER list, which the layer
# check holds every include to.
target_include_directories(vyr_platform INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_definitions(vyr_platform INTERFACE
    UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)

# Self-contained binaries: libgcc, libstdc++ and winpthread linked in, so a
# binary needs only the DLLs that Windows itself ships.
add_library(vyr_static_runtime INTERFACE)
if(MINGW)
    target_link_options(vyr_static_runtime INTERFACE -static -static-libgcc -static-libstdc++)
endif()

# Sections at page offsets in the file, so that a loader maps them rather
# than reading them in: Wine reads an image of 512-byte alignment whole, at a
# cost that grows with its size. For the DLL and its load yardsticks alike.
add_library(vyr_image_layout INTERFACE)
if(MINGW)
    target_link_options(vyr_image_layout INTERFACE -Wl,--file-alignment=0x1000)
elseif(MSVC)
    target_link_options(vyr_image_layout INTERFACE /FILEALIGN:4096)
endif()
