# install(CODE) helper: strips the installed Windows binaries of their symbols
# and DWARF sections, so that every install tree holds what the release archive holds;
# the build tree keeps its debug information.
# vyr_strip_installed(<strip> <file relative to the prefix>...)
function(vyr_strip_installed strip)
    foreach(file ${ARGN})
        set(path "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${file}")
        if(NOT EXISTS "${path}")
            continue()
        endif()
        execute_process(COMMAND "${strip}" "${path}" RESULT_VARIABLE rc)
        if(NOT rc EQUAL 0)
            message(FATAL_ERROR "cannot strip ${path}")
        endif()
    endforeach()
endfunction()
