# cpack makes one ZIP holding bin/, include/, lib/ and the CMake package.
foreach(var BUILD_DIR WORK)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "${var} not set")
    endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND cpack -G ZIP --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cpack failed:\n${out}")
endif()
file(GLOB zips ${WORK}/*.zip)
list(LENGTH zips count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "expected one ZIP, found: ${zips}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${zips} OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
foreach(entry bin/VyrDumpConfigApi.dll bin/VyrError.dll bin/dumpcfg.exe include/VyrDumpConfigApi.h
              lib/libVyrDumpConfigApi.dll.a lib/VyrDumpConfigApi.lib
              lib/cmake/VyrDumpConfigApi/VyrDumpConfigApiConfig.cmake
              lib/cmake/VyrDumpConfigApi/VyrDumpConfigApiConfigVersion.cmake)
    if(NOT listing MATCHES "/${entry}")
        message(FATAL_ERROR "${entry} missing from ${zips}:\n${listing}")
    endif()
endforeach()
message(STATUS "${zips}:\n${listing}")
