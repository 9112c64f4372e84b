# dumpcfg's folders read top-down: commands/ uses apply/, diagnose/ and
# crashtest/ (which writes through apply/ and reads the canary's line from
# canary/), all of them use settings/, which uses util/. Fails on any include
# that runs back up or across between apply/ and diagnose/. Every folder
# may include base/win, the floor below the tool.
#   cmake -DTOOL=<tools/dumpcfg> -P CheckLayers.cmake
cmake_policy(SET CMP0057 NEW)
set(_may_include_commands commands crashtest apply diagnose settings util)
set(_may_include_crashtest crashtest apply settings util canary)
set(_may_include_apply apply settings util)
set(_may_include_diagnose diagnose settings util)
set(_may_include_settings settings util)
set(_may_include_util util)
set(_may_include_canary canary)

set(_faults "")
foreach(_floor commands crashtest apply diagnose settings util canary)
    file(GLOB _sources ${TOOL}/${_floor}/*.h ${TOOL}/${_floor}/*.cpp)
    if(NOT _sources)
        string(APPEND _faults "\n  ${_floor}/ holds no sources")
    endif()
    foreach(_source ${_sources})
        file(STRINGS ${_source} _includes REGEX "^#include \"[A-Za-z]+/")
        foreach(_include ${_includes})
            # base/win lies below every folder of the tool.
            if(_include MATCHES "^#include \"base/win/")
                continue()
            endif()
            string(REGEX REPLACE "^#include \"([A-Za-z]+)/.*" "\\1" _target "${_include}")
            if(NOT _target IN_LIST _may_include_${_floor})
                file(RELATIVE_PATH _shown ${TOOL} ${_source})
                string(APPEND _faults "\n  ${_shown}: ${_include}")
            endif()
        endforeach()
    endforeach()
endforeach()
if(_faults)
    message(FATAL_ERROR "includes that run up or across the tool's folders:${_faults}")
endif()
