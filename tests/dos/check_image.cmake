# Checks the LXCONFIG.COM that the build made against the ELF file it was
# cut from.  cmake -DCOM=... -DELF=... -DNM=... -DCEILING=... -P check_image.cmake
foreach(variable COM ELF NM CEILING)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "check_image.cmake needs -D${variable}=")
  endif()
endforeach()
if(NOT EXISTS ${COM})
  message(FATAL_ERROR "${COM} was not built")
endif()

file(SIZE ${COM} size)
message(STATUS "LXCONFIG.COM: ${size} bytes (ceiling ${CEILING})")
if(size GREATER CEILING)
  message(FATAL_ERROR "LXCONFIG.COM is ${size} bytes, more than the ceiling of ${CEILING}")
endif()

execute_process(COMMAND ${NM} -u ${ELF} OUTPUT_VARIABLE undefined RESULT_VARIABLE nm_failed)
if(nm_failed)
  message(FATAL_ERROR "nm could not read ${ELF}")
endif()
if(NOT undefined STREQUAL "")
  message(FATAL_ERROR "LXCONFIG.COM refers to symbols that nothing defines:\n${undefined}")
endif()

# The flat image must be exactly what DOS loads at 100h: from the entry to
# the end of the initialised data.  A stray section would make it longer (or
# shift the code away from where the linker put it).
execute_process(COMMAND ${NM} ${ELF} OUTPUT_VARIABLE symbols)
string(REGEX MATCH "([0-9a-f]+) [A-Za-z] _start\n" entry_line "${symbols}")
string(REGEX MATCH "([0-9a-f]+) [A-Za-z] __image_end\n" end_line "${symbols}")
if(entry_line STREQUAL "" OR end_line STREQUAL "")
  message(FATAL_ERROR "${ELF} lacks _start or __image_end")
endif()
string(REGEX REPLACE " .*" "" entry "${entry_line}")
string(REGEX REPLACE " .*" "" image_end "${end_line}")
math(EXPR entry "0x${entry}")
math(EXPR image_size "0x${image_end} - 0x100")
if(NOT entry EQUAL 256)
  message(FATAL_ERROR "the entry is at ${entry}, not at 100h where DOS starts a .COM")
endif()
if(NOT size EQUAL image_size)
  message(FATAL_ERROR "LXCONFIG.COM is ${size} bytes but the linked image is ${image_size}")
endif()

# The first instruction clears the direction flag (cld): the start-up code
# really is at the front.
file(READ ${COM} first_byte LIMIT 1 HEX)
if(NOT first_byte STREQUAL "fc")
  message(FATAL_ERROR "LXCONFIG.COM does not begin with the start-up code (first byte ${first_byte})")
endif()
