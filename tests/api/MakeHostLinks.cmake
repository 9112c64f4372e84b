# Made anew: for each CASE, DIR/CASE/VyrDumpConfigApi.log -> DIR/CASE.victim;
# for each DANGLING, DIR/NAME/VyrDumpConfigApi.log -> DIR/NAME.created, which
# does not exist; for each SAME_NAME, DIR/NAME/VyrDumpConfigApi.log ->
# DIR/NAME.other/VyrDumpConfigApi.log, a victim of the same name in another
# folder; for each FOLDER, a folder level DIR/NAME/J/Vyr -> DIR/NAME.target,
# an empty folder elsewhere; for each OTHER_DRIVE, a folder DIR/NAME that
# holds a victim VyrDumpConfigApi.log, and the same path on the prefix's drive
# C: (PREFIX/drive_c/DIR/NAME) a link to it: the one folder under two drive
# letters, C: and Z:.
file(REMOVE_RECURSE ${DIR})
foreach(_case IN LISTS CASES)
    file(MAKE_DIRECTORY ${DIR}/${_case})
    file(WRITE ${DIR}/${_case}.victim "victim's own bytes\r\n")
    file(CREATE_LINK ${DIR}/${_case}.victim ${DIR}/${_case}/VyrDumpConfigApi.log SYMBOLIC)
endforeach()
foreach(_name IN LISTS DANGLING)
    file(MAKE_DIRECTORY ${DIR}/${_name})
    file(CREATE_LINK ${DIR}/${_name}.created ${DIR}/${_name}/VyrDumpConfigApi.log SYMBOLIC)
endforeach()
foreach(_name IN LISTS SAME_NAME)
    file(MAKE_DIRECTORY ${DIR}/${_name} ${DIR}/${_name}.other)
    file(WRITE ${DIR}/${_name}.other/VyrDumpConfigApi.log "victim's own bytes\r\n")
    file(CREATE_LINK ${DIR}/${_name}.other/VyrDumpConfigApi.log ${DIR}/${_name}/VyrDumpConfigApi.log SYMBOLIC)
endforeach()
foreach(_name IN LISTS FOLDER)
    file(MAKE_DIRECTORY ${DIR}/${_name}/J ${DIR}/${_name}.target)
    file(CREATE_LINK ${DIR}/${_name}.target ${DIR}/${_name}/J/Vyr SYMBOLIC)
endforeach()
foreach(_name IN LISTS OTHER_DRIVE)
    file(MAKE_DIRECTORY ${DIR}/${_name})
    file(WRITE ${DIR}/${_name}/VyrDumpConfigApi.log "victim's own bytes\r\n")
    get_filename_component(_parent ${PREFIX}/drive_c${DIR}/${_name} DIRECTORY)
    file(REMOVE_RECURSE ${PREFIX}/drive_c${DIR}/${_name})
    file(MAKE_DIRECTORY ${_parent})
    file(CREATE_LINK ${DIR}/${_name} ${PREFIX}/drive_c${DIR}/${_name} SYMBOLIC)
endforeach()
