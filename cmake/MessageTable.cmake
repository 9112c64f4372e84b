# vyr_message_table(TARGET name MC file.mc OUTPUT path.dll [RESOURCES extra.rc...])
# A resource-only DLL (no code, no entry point, no imports) holding the message
# table of a .mc file (UTF-8), linked through the C compiler for its target.
function(vyr_message_table)
    cmake_parse_arguments(ARG "" "TARGET;MC;OUTPUT" "RESOURCES" ${ARGN})
    get_filename_component(_stem ${ARG_MC} NAME_WE)
    set(_out ${CMAKE_CURRENT_BINARY_DIR}/${ARG_TARGET})
    file(MAKE_DIRECTORY ${_out})
    set(_link_flags)
    if(CMAKE_C_COMPILER_TARGET)
        list(APPEND _link_flags --target=${CMAKE_C_COMPILER_TARGET})
    endif()
    separate_arguments(_c_flags NATIVE_COMMAND "${CMAKE_C_FLAGS}")
    list(APPEND _link_flags ${_c_flags})
    set(_objects ${_out}/${_stem}.res.obj)
    set(_extra_commands)
    set(_index 0)
    foreach(_rc IN LISTS ARG_RESOURCES)
        set(_obj ${_out}/extra${_index}.obj)
        list(APPEND _extra_commands COMMAND ${CMAKE_RC_COMPILER} -i ${_rc} -o ${_obj})
        list(APPEND _objects ${_obj})
        math(EXPR _index "${_index} + 1")
    endforeach()
    add_custom_command(
        OUTPUT ${ARG_OUTPUT}
        COMMAND ${CMAKE_MC_COMPILER} -C 65001 -U -h ${_out} -r ${_out} ${ARG_MC}
        COMMAND ${CMAKE_RC_COMPILER} -i ${_out}/${_stem}.rc -o ${_out}/${_stem}.res.obj
        ${_extra_commands}
        COMMAND ${CMAKE_C_COMPILER} ${_link_flags} -shared -nostdlib -Wl,-e,0 -o ${ARG_OUTPUT} ${_objects}
        DEPENDS ${ARG_MC} ${ARG_RESOURCES}
        WORKING_DIRECTORY ${_out}
        COMMENT "Message-table module ${ARG_TARGET}"
        VERBATIM)
    add_custom_target(${ARG_TARGET} ALL DEPENDS ${ARG_OUTPUT})
endfunction()
