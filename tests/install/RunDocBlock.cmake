# Runs one of DOC's build blocks as a caller would, with PKG naming the
# installed package (and TOOLCHAIN the cross toolchain file), in a fresh
# folder; then runs the program it built under Wine, which must call both
# operations with success.
foreach(var DOC BLOCK PKG TOOLCHAIN WORK PROGRAM WINE_RUN)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "${var} not set")
    endif()
endforeach()
include(${CMAKE_CURRENT_LIST_DIR}/DocBlocks.cmake)

vyr_doc_block(${DOC} ${BLOCK} commands)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
string(REPLACE ";" "\n" script "${commands}")
file(WRITE ${WORK}/readme-block.sh "set -ex\n${script}\n")
set(ENV{PKG} ${PKG})
set(ENV{TOOLCHAIN} ${TOOLCHAIN})
execute_process(COMMAND sh readme-block.sh WORKING_DIRECTORY ${WORK}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${DOC} block ${BLOCK} failed (${rc}):\n${out}")
endif()
message(STATUS "${DOC} block ${BLOCK}:\n${out}")

# A link line leaves the DLLs to the caller, as DOC says: copy them.
# A CMake build copies them itself, through $<TARGET_RUNTIME_DLLS>.
get_filename_component(program_dir ${WORK}/${PROGRAM} DIRECTORY)
if(COPY_DLLS)
    file(COPY ${PKG}/bin/VyrDumpConfigApi.dll ${PKG}/bin/VyrError.dll DESTINATION ${program_dir})
else()
    foreach(dll VyrDumpConfigApi.dll VyrError.dll)
        if(NOT EXISTS ${program_dir}/${dll})
            message(FATAL_ERROR "the build did not put ${dll} beside ${PROGRAM}")
        endif()
    endforeach()
endif()
execute_process(COMMAND ${WINE_RUN} ${WORK}/${PROGRAM} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "VyrDumps::Memory::Config::Set: 0" OR NOT out MATCHES "VyrDumps::UserApps::Config::Set: 0")
    message(FATAL_ERROR "${PROGRAM} failed (${rc}):\n${out}${err}")
endif()
message(STATUS "${PROGRAM} says:\n${out}")
