# An MSVC-ABI caller built against the installed package in one of the ways
# docs/api.md gives for Visual C++, with clang for x86_64-pc-windows-msvc and
# lld-link standing in for cl and link, then run under Wine:
#   MODE=linker-input  VyrDumpConfigApi.lib named on the link line
#   MODE=pragma        #pragma comment(lib) and the library folder alone
#   MODE=cmake         find_package and $<TARGET_RUNTIME_DLLS> (msvc-package/)
foreach(var MODE PKG WORK CLANG LLD_LINK WINE_RUN)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "${var} not set")
    endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

function(run)
    execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0)
        string(REPLACE ";" " " line "${ARGN}")
        message(FATAL_ERROR "${line}\nfailed (${rc}):\n${out}")
    endif()
endfunction()

set(source ${CMAKE_CURRENT_LIST_DIR}/MsvcConsumer.cpp)
set(link_options /nologo /subsystem:console /entry:VyrConsumerEntry)
if(MODE STREQUAL "linker-input")
    run(${CLANG} --target=x86_64-pc-windows-msvc -std=c++11 -O2 -Werror -c ${source} -I${PKG}/include -o consumer.obj)
    run(${LLD_LINK} ${link_options} /nodefaultlib consumer.obj /libpath:${PKG}/lib/msvc VyrDumpConfigApi.lib
        /out:msvc_consumer.exe)
    set(program ${WORK}/msvc_consumer.exe)
elseif(MODE STREQUAL "pragma")
    run(${CLANG} --target=x86_64-pc-windows-msvc -std=c++11 -O2 -Werror -DVYR_LINK_BY_PRAGMA -c ${source}
        -I${PKG}/include -o consumer.obj)
    # No C runtime here: refuse its libraries by name, keep the pragma's.
    run(${LLD_LINK} ${link_options} /nodefaultlib:libcmt /nodefaultlib:oldnames consumer.obj /libpath:${PKG}/lib/msvc
        /out:msvc_consumer.exe)
    set(program ${WORK}/msvc_consumer.exe)
elseif(MODE STREQUAL "cmake")
    run(${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/msvc-package -B ${WORK}/build -G Ninja
        -DCMAKE_TOOLCHAIN_FILE=${CMAKE_CURRENT_LIST_DIR}/clang-msvc-x86_64.cmake -DCMAKE_PREFIX_PATH=${PKG}
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_COMPILE_WARNING_AS_ERROR=ON)
    run(${CMAKE_COMMAND} --build ${WORK}/build)
    file(READ ${WORK}/build/build.ninja ninja)
    if(NOT ninja MATCHES "lib/msvc/VyrDumpConfigApi.lib")
        message(FATAL_ERROR "the package did not give the MSVC import library to an MSVC-ABI build")
    endif()
    foreach(dll VyrDumpConfigApi.dll VyrError.dll)
        if(NOT EXISTS ${WORK}/build/${dll})
            message(FATAL_ERROR "$<TARGET_RUNTIME_DLLS> did not put ${dll} beside the program")
        endif()
    endforeach()
    set(program ${WORK}/build/msvc_consumer.exe)
else()
    message(FATAL_ERROR "unknown MODE ${MODE}")
endif()
if(NOT MODE STREQUAL "cmake")
    file(COPY ${PKG}/bin/VyrDumpConfigApi.dll ${PKG}/bin/VyrError.dll DESTINATION ${WORK})
endif()

# The values it writes, read back with Wine's reg.exe after clearing them.
set(local_dumps "HKLM\\SOFTWARE\\Microsoft\\Windows\\Windows Error Reporting\\LocalDumps")
set(crash_control "HKLM\\System\\CurrentControlSet\\Control\\CrashControl")
execute_process(COMMAND ${WINE_RUN} reg delete ${local_dumps} /v DumpFolder /f /reg:64 OUTPUT_QUIET ERROR_QUIET)
execute_process(COMMAND ${WINE_RUN} reg delete ${crash_control} /v DumpFile /f /reg:64 OUTPUT_QUIET ERROR_QUIET)
execute_process(COMMAND ${WINE_RUN} ${program} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${program} exited ${rc} (the first failing operation's code; 1: a bad record was not refused):\n${out}")
endif()
execute_process(COMMAND ${WINE_RUN} reg query ${local_dumps} /v DumpFolder /reg:64 OUTPUT_VARIABLE folder ERROR_QUIET)
execute_process(COMMAND ${WINE_RUN} reg query ${crash_control} /v DumpFile /reg:64 OUTPUT_VARIABLE file ERROR_QUIET)
if(NOT folder MATCHES "D:\\\\msvc-consumer\\\\dumps" OR NOT file MATCHES "D:\\\\msvc-consumer\\\\MEMORY.DMP")
    message(FATAL_ERROR "${program} returned 0 but the registry holds:\n${folder}\n${file}")
endif()
message(STATUS "${MODE}: both operations wrote through lib/msvc/VyrDumpConfigApi.lib")
