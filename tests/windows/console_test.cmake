# One key script played on lxconfig.exe under wine by console_driver, held
# to the Linux build's reference_keys: every screen before each keystroke,
# and LEXIMOR.CFG byte for byte at the end.
#
#   cmake -DWINE= -DDRIVER= -DPROGRAM= -DREFERENCE= -DSCRIPT= -DWORK=
#         [-DINITIAL_SCRIPT=] [-DINITIAL_BYTES=] [-DTAIL=] [-DSIZE=] [-DNO_REFERENCE=ON]
#         -P console_test.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/directory)

# Into files, not pipes: wine's own processes may hold a pipe open after the
# program has ended.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE code
    OUTPUT_FILE ${WORK}/output ERROR_FILE ${WORK}/errors)
  file(READ ${WORK}/output output)
  file(READ ${WORK}/errors errors)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "${ARGN}\nended with ${code}:\n${output}${errors}")
  endif()
  set(output "${output}" PARENT_SCOPE)
endfunction()

set(reference_options "")
if(INITIAL_SCRIPT)
  run(${REFERENCE} ${INITIAL_SCRIPT} ${WORK}/initial.cfg)
elseif(INITIAL_BYTES)
  file(WRITE ${WORK}/initial.cfg "${INITIAL_BYTES}")
endif()
if(EXISTS ${WORK}/initial.cfg)
  list(APPEND reference_options --initial ${WORK}/initial.cfg)
  file(COPY_FILE ${WORK}/initial.cfg ${WORK}/directory/LEXIMOR.CFG)
endif()
set(program_arguments "")
if(TAIL)
  # The DOS program's command tail, as the command line hands it over.
  list(APPEND reference_options --tail " ${TAIL}")
  set(program_arguments ${TAIL})
endif()
set(driver_options --directory Z:${WORK}/directory)
if(SIZE)
  list(APPEND driver_options --size ${SIZE})
endif()
if(NOT NO_REFERENCE)
  run(${REFERENCE} ${reference_options} --json ${WORK}/screens.json ${SCRIPT} ${WORK}/expected.cfg)
  list(APPEND driver_options --screens Z:${WORK}/screens.json)
endif()

run(${WINE} ${DRIVER} ${driver_options} Z:${SCRIPT} -- Z:${PROGRAM} ${program_arguments})
# A wine that cannot start the program at all ends with 0 and says nothing:
# only the driver's own last line counts as a run.
if(NOT output MATCHES "console_driver: .* lines played")
  message(FATAL_ERROR "the driver did not finish its script: ${output}")
endif()
if(NOT NO_REFERENCE)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files
    ${WORK}/directory/LEXIMOR.CFG ${WORK}/expected.cfg RESULT_VARIABLE differs)
  if(NOT differs EQUAL 0)
    message(FATAL_ERROR "LEXIMOR.CFG is not what the Linux build writes for the same keys")
  endif()
endif()
