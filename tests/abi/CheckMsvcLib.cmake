# The MSVC import library names exactly the decorated exports.
foreach(var NM LIB)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "${var} not set")
    endif()
endforeach()
execute_process(COMMAND ${NM} --defined-only ${LIB} OUTPUT_VARIABLE symbols RESULT_VARIABLE listed)
if(NOT listed EQUAL 0)
    message(FATAL_ERROR "cannot list ${LIB}")
endif()
string(REGEX MATCHALL "[^ \n]*VyrDumps@@[^ \n]*" names "${symbols}")
list(SORT names)
set(_operations
    "?Remove@AppConfig@UserApps@VyrDumps@@SAKPEB_W@Z"
    "?Set@AppConfig@UserApps@VyrDumps@@SAKAEBU123@@Z"
    "?Set@Config@Memory@VyrDumps@@SAKAEBU123@@Z"
    "?Set@Config@UserApps@VyrDumps@@SAKAEBU123@@Z"
    "?Set@DumpFileConfig@Memory@VyrDumps@@SAKAEBU123@@Z"
    "?Stop@Dumps@UserApps@VyrDumps@@SAKXZ")
set(expected ${_operations})
foreach(_name IN LISTS _operations)
    list(APPEND expected "__imp_${_name}")
endforeach()
list(SORT expected)
if(NOT names STREQUAL expected)
    message(FATAL_ERROR "VyrDumpConfigApi.lib defines\n  ${names}\nexpected\n  ${expected}")
endif()
message(STATUS "VyrDumpConfigApi.lib: ${names}")
