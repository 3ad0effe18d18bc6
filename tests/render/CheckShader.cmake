# Compiles SOURCE with glslangValidator for Vulkan 1.1 into OUTPUT and validates it with
# spirv-val; with COMMITTED set, also requires OUTPUT to equal that file byte for byte.
execute_process(COMMAND ${GLSLANG} -V --target-env vulkan1.1 -o ${OUTPUT} ${SOURCE}
                RESULT_VARIABLE compiled OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT compiled EQUAL 0)
  message(FATAL_ERROR "glslangValidator failed on ${SOURCE}:\n${log}")
endif()
execute_process(COMMAND ${SPIRV_VAL} --target-env vulkan1.1 ${OUTPUT}
                RESULT_VARIABLE validated OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT validated EQUAL 0)
  message(FATAL_ERROR "spirv-val rejects ${OUTPUT}:\n${log}")
endif()
if(COMMITTED)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUTPUT} ${COMMITTED} RESULT_VARIABLE differs)
  if(NOT differs EQUAL 0)
    message(FATAL_ERROR "${COMMITTED} is not what ${SOURCE} compiles to; regenerate it with\n"
                        "  glslangValidator -V --target-env vulkan1.1 -o ${COMMITTED} ${SOURCE}")
  endif()
endif()
