# Runs TOOL trace SCENE and compares its standard output with the file EXPECTED.
execute_process(COMMAND ${TOOL} trace ${SCENE}
                OUTPUT_VARIABLE actual ERROR_VARIABLE errors RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "filigra trace exited with ${code}: ${errors}")
endif()
if(NOT errors STREQUAL "")
  message(FATAL_ERROR "filigra trace wrote to standard error: ${errors}")
endif()
file(READ ${EXPECTED} expected)
if(NOT actual STREQUAL expected)
  message(FATAL_ERROR "the trace of ${SCENE} differs from ${EXPECTED}")
endif()
