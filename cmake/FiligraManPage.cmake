# Makes the tool's manual page from its help texts: the top-level help through help2man,
# with every command's own help in a COMMANDS section.
# cmake -DTOOL=filigra -DHELP2MAN=help2man -DOUT=filigra.1 -DWORK=folder -P FiligraManPage.cmake
execute_process(COMMAND ${TOOL} --help OUTPUT_VARIABLE top RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${TOOL} --help failed: ${rc}")
endif()

# The commands as the top-level help lists them, under "Subcommands:".
string(REPLACE "\n" ";" lines "${top}")
set(listing FALSE)
set(commands "")
foreach(line IN LISTS lines)
  if(line MATCHES "^Subcommands:")
    set(listing TRUE)
  elseif(listing)
    if(line MATCHES "^  ([a-z-]+) ")
      list(APPEND commands ${CMAKE_MATCH_1})
    else()
      set(listing FALSE)
    endif()
  endif()
endforeach()
if(NOT commands)
  message(FATAL_ERROR "${TOOL} --help lists no commands")
endif()

# Each command's help, as written: roff escapes for backslashes and leading dots.
set(include "[COMMANDS]\n")
foreach(command IN LISTS commands)
  execute_process(COMMAND ${TOOL} help ${command} OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${TOOL} help ${command} failed: ${rc}")
  endif()
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  string(APPEND include ".SS ${command}\n.nf\n${text}.fi\n")
endforeach()
file(WRITE ${WORK}/filigra.h2m "${include}")

execute_process(
  COMMAND ${HELP2MAN} --no-info --no-discard-stderr --section=1
          "--name=draws and checks hatch fills and decorative lines of the Filigra library"
          --include=${WORK}/filigra.h2m --output=${OUT} ${TOOL}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "help2man failed: ${rc}")
endif()
