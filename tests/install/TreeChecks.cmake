# Checks shared by the install tree and the unpacked archive.

# vyr_check_stripped(<root> <objdump>): no DWARF section and no symbol table
# in any binary under bin/.
function(vyr_check_stripped root objdump)
    file(GLOB binaries ${root}/bin/*.dll ${root}/bin/*.exe)
    if(NOT binaries)
        message(FATAL_ERROR "no binaries in ${root}/bin")
    endif()
    foreach(binary IN LISTS binaries)
        execute_process(COMMAND ${objdump} -h -t ${binary} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
        if(NOT rc EQUAL 0)
            message(FATAL_ERROR "${objdump} cannot read ${binary}")
        endif()
        if(dump MATCHES "[ \t]\\.debug_[a-z_]+" OR dump MATCHES "\n\\[ *[0-9]+\\]\\(sec")
            message(FATAL_ERROR "${binary} is not stripped:\n${dump}")
        endif()
    endforeach()
endfunction()

# vyr_check_import_libraries(<root> <ar> <paths>...): the MinGW import library
# (and its copy for -static) and the MSVC one hold members named after the
# library alone, and no byte of them names a folder of the build machine.
function(vyr_check_import_libraries root ar)
    set(mingw ${root}/lib/libVyrDumpConfigApi.dll.a)
    set(copy ${root}/lib/libVyrDumpConfigApi.a)
    set(msvc ${root}/lib/msvc/VyrDumpConfigApi.lib)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${mingw} ${copy} RESULT_VARIABLE differ)
    if(NOT differ EQUAL 0)
        message(FATAL_ERROR "lib/libVyrDumpConfigApi.a is not the import library lib/libVyrDumpConfigApi.dll.a")
    endif()
    execute_process(COMMAND ${ar} t ${mingw} OUTPUT_VARIABLE members RESULT_VARIABLE rc)
    string(STRIP "${members}" members)
    string(REPLACE "\n" ";" members "${members}")
    list(SORT members)
    set(expected libVyrDumpConfigApi_dll_a_h.o libVyrDumpConfigApi_dll_a_s00000.o libVyrDumpConfigApi_dll_a_s00001.o
                 libVyrDumpConfigApi_dll_a_t.o)
    if(NOT rc EQUAL 0 OR NOT members STREQUAL expected)
        message(FATAL_ERROR "members of ${mingw}:\n  ${members}\nexpected\n  ${expected}")
    endif()
    foreach(lib ${mingw} ${msvc})
        file(READ ${lib} bytes HEX)
        foreach(path ${ARGN})
            string(HEX "${path}" hex_path)
            # dlltool writes a path with its separators as underscores.
            string(REPLACE "/" "_" flat_path "${path}")
            string(HEX "${flat_path}" hex_flat)
            if(bytes MATCHES "${hex_path}" OR bytes MATCHES "${hex_flat}")
                message(FATAL_ERROR "${lib} names the build machine's folder ${path}")
            endif()
        endforeach()
    endforeach()
endfunction()
