# The C++ examples of docs/api.md, as one function that runs them in order:
# ReadmeExamples() returns the last result they hold in rc.
include(${CMAKE_CURRENT_LIST_DIR}/../install/DocBlocks.cmake)

function(vyr_readme_examples doc out)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${doc})
    file(RELATIVE_PATH doc_name ${PROJECT_SOURCE_DIR} ${doc})
    set(includes)
    set(body)
    foreach(name cpp-calls cpp-later-calls)
        vyr_doc_block(${doc} ${name} lines)
        foreach(line IN LISTS lines)
            if(line MATCHES "^#include")
                string(APPEND includes "${line}\n")
            else()
                string(APPEND body "    ${line}\n")
            endif()
        endforeach()
    endforeach()
    file(CONFIGURE OUTPUT ${out} CONTENT
"// Made from the examples of ${doc_name} when the build is configured.\n${includes}\nunsigned long ReadmeExamples() {\n${body}    return rc;\n}\n")
endfunction()
