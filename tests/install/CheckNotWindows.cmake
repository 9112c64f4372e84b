# Without a Windows toolchain the package stops the configure with its own
# message, before any compile can fail behind the header's #error.
foreach(var PKG SOURCE WORK)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "${var} not set")
    endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK} -G Ninja -DCMAKE_PREFIX_PATH=${PKG}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
string(REGEX REPLACE "[ \n]+" " " flat "${out}")
if(rc EQUAL 0 OR NOT flat MATCHES "VyrDumpConfigApi is a 64-bit Windows DLL, but this build targets Linux")
    message(FATAL_ERROR "configure for the host (${rc}):\n${out}")
endif()
message(STATUS "refused as it should be:\n${out}")
