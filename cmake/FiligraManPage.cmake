# Makes the tool's manual page from its help texts: the top-level help through help2man,
# with every command's own help in a COMMANDS section.
# cmake -DTOOL=filigra -DHELP2MAN=help2man -DOUT=filigra.1 -DWORK=folder -P FiligraManPage.cmake
execute_process(COMMAND ${TOOL} --help OUTPUT_VARIABLE top RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${TOOL} --help failed: ${rc}")
endif()

# The commands that a help text lists under "Subcommands:", into `out`.
function(commands_of text out)
  string(REPLACE "\n" ";" lines "${text}")
  set(listing FALSE)
  set(found "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^Subcommands:")
      set(listing TRUE)
    elseif(listing)
      if(line MATCHES "^  ([a-z-]+) ")
        list(APPEND found ${CMAKE_MATCH_1})
      else()
        set(listing FALSE)
      endif()
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# Appends the help of the command path (a list) and of every command below it to `include`.
function(add_help path)
  execute_process(COMMAND ${TOOL} help ${path} OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${TOOL} help ${path} failed: ${rc}")
  endif()
  commands_of("${text}" below)
  # Roff escapes for backslashes and leading dots.
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  string(REPLACE ";" " " title "${path}")
  set(include "${include}.SS ${title}\n.nf\n${text}.fi\n")
  foreach(command IN LISTS below)
    add_help("${path};${command}")
  endforeach()
  set(include "${include}" PARENT_SCOPE)
endfunction()

commands_of("${top}" commands)
if(NOT commands)
  message(FATAL_ERROR "${TOOL} --help lists no commands")
endif()
set(include "[COMMANDS]\n")
foreach(command IN LISTS commands)
  add_help("${command}")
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
