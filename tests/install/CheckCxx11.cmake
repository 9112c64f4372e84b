# The imported target asks for C++11: a caller whose own standard is C++98
# is raised to C++11 and builds; without the request the header would not
# compile there.
foreach(var PKG SOURCE TOOLCHAIN WORK)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "${var} not set")
    endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK} -G Ninja -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DCMAKE_PREFIX_PATH=${PKG}
            -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_STANDARD=98 -DCMAKE_CXX_EXTENSIONS=OFF
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "configure failed:\n${out}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK} -v RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "a C++98 caller did not build:\n${out}")
endif()
if(NOT out MATCHES "-std=c\\+\\+11")
    message(FATAL_ERROR "the compile line does not ask for C++11:\n${out}")
endif()
message(STATUS "a C++98 caller is built as C++11")
