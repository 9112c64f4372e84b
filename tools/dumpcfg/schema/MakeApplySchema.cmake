# cmake -DGENERATOR=<make_apply_schema.exe> [-DEMULATOR=<wine-run>] -DOUTPUT=<file> -P MakeApplySchema.cmake
# Runs the generator (through the cross build's emulator, if any) and keeps
# its output; the file is only rewritten when it changes, so what embeds it
# is rebuilt only then. With wine-run as the emulator, its Wine server is
# stopped again afterwards (unless a test run still uses the prefix).
execute_process(COMMAND ${EMULATOR} ${GENERATOR}
    OUTPUT_FILE ${OUTPUT}.tmp ERROR_FILE ${OUTPUT}.err RESULT_VARIABLE result)
file(READ ${OUTPUT}.err errors)
file(REMOVE ${OUTPUT}.err)
if(NOT result EQUAL 0)
    file(REMOVE ${OUTPUT}.tmp)
    message(FATAL_ERROR "${GENERATOR} failed (${result}): ${errors}")
endif()
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
if(STOP_EMULATOR)
    execute_process(COMMAND ${EMULATOR} --stop OUTPUT_QUIET ERROR_QUIET)
endif()
