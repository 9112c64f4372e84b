# The install tree holds exactly the files DOC lists for the package,
# stripped binaries and import libraries free of build paths.
foreach(var PREFIX DOC OBJDUMP AR SOURCE_DIR BUILD_DIR)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "${var} not set")
    endif()
endforeach()
include(${CMAKE_CURRENT_LIST_DIR}/DocBlocks.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/TreeChecks.cmake)

vyr_doc_listing(${DOC} listed)
vyr_files_under(${PREFIX} found)
vyr_expect_same_files("The install tree ${PREFIX}" "${listed}" "${found}")
vyr_check_stripped(${PREFIX} ${OBJDUMP})
vyr_check_import_libraries(${PREFIX} ${AR} ${SOURCE_DIR} ${BUILD_DIR})
message(STATUS "installed: ${found}")
