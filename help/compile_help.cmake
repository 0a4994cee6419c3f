# Compiles the help project in a fresh copy of the help folder and copies the result to OUTPUT.
#   cmake -DCHMCMD=... -DSOURCE=help -DSTAGE=dir -DOUTPUT=bin/sentrova.chm -P compile_help.cmake
file(REMOVE_RECURSE ${STAGE})
file(COPY ${SOURCE}/ DESTINATION ${STAGE} PATTERN "*.cmake" EXCLUDE PATTERN "CMakeLists.txt" EXCLUDE)
execute_process(COMMAND ${CHMCMD} --no-html-scan sentrova.hhp
                WORKING_DIRECTORY ${STAGE}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0 OR NOT EXISTS ${STAGE}/sentrova.chm OR output MATCHES "[Ee]rror")
  message(FATAL_ERROR "chmcmd could not compile the help file:\n${output}")
endif()
configure_file(${STAGE}/sentrova.chm ${OUTPUT} COPYONLY)
