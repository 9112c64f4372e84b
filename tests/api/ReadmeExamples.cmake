# The README's C++ examples, as one function that runs them in order:
# ReadmeExamples() returns the last result they hold in rc.
include(${CMAKE_CURRENT_LIST_DIR}/../install/Readme.cmake)

function(vyr_readme_examples readme out)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${readme})
    set(includes)
    set(body)
    foreach(name cpp-calls cpp-later-calls)
        vyr_readme_block(${readme} ${name} lines)
        foreach(line IN LISTS lines)
            if(line MATCHES "^#include")
                string(APPEND includes "${line}\n")
            else()
                string(APPEND body "    ${line}\n")
            endif()
        endforeach()
    endforeach()
    file(CONFIGURE OUTPUT ${out} CONTENT
"// Made from the README's examples when the build is configured.\n${includes}\nunsigned long ReadmeExamples() {\n${body}    return rc;\n}\n")
endfunction()
