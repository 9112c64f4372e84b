# Compiles MsvcCaller.cpp with clang for x86_64-pc-windows-msvc and checks
# that the undefined symbols are the __imp_ references of the DLL's exports.
foreach(var CLANG NM SOURCE INCLUDE OUT)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "${var} not set")
    endif()
endforeach()
execute_process(
    COMMAND ${CLANG} --target=x86_64-pc-windows-msvc -std=c++17 -fms-extensions -c ${SOURCE} -I${INCLUDE} -o ${OUT}
    RESULT_VARIABLE compiled ERROR_VARIABLE compileErrors)
if(NOT compiled EQUAL 0)
    message(FATAL_ERROR "MSVC-ABI compile failed:\n${compileErrors}")
endif()
execute_process(COMMAND ${NM} --undefined-only ${OUT} OUTPUT_VARIABLE symbols RESULT_VARIABLE listed)
if(NOT listed EQUAL 0)
    message(FATAL_ERROR "cannot list symbols of ${OUT}")
endif()
string(REGEX MATCHALL "[^ \n]*Set@[^ \n]*" imports "${symbols}")
list(SORT imports)
set(expected "__imp_?Set@Config@Memory@VyrDumps@@SAKAEBU123@@Z;__imp_?Set@Config@UserApps@VyrDumps@@SAKAEBU123@@Z")
if(NOT imports STREQUAL expected)
    message(FATAL_ERROR "MSVC caller imports\n  ${imports}\nexpected\n  ${expected}")
endif()
message(STATUS "MSVC caller imports ${imports}")
