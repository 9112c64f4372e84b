# DIR/CASE/VyrDumpConfigApi.log -> DIR/CASE.victim, for each CASE, made anew.
file(REMOVE_RECURSE ${DIR})
foreach(_case IN LISTS CASES)
    file(MAKE_DIRECTORY ${DIR}/${_case})
    file(WRITE ${DIR}/${_case}.victim "victim's own bytes\r\n")
    file(CREATE_LINK ${DIR}/${_case}.victim ${DIR}/${_case}/VyrDumpConfigApi.log SYMBOLIC)
endforeach()
