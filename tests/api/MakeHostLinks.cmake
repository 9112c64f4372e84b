# Made anew: for each CASE, DIR/CASE/VyrDumpConfigApi.log -> DIR/CASE.victim;
# for each DANGLING, DIR/NAME/VyrDumpConfigApi.log -> DIR/NAME.created, which
# does not exist.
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
