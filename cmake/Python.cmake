# The Python that the Windows checks and the Wine bench run with.
# The program-file checks import pefile (python3-pefile). A python3 earlier on PATH
# without it (a pyenv or a virtual environment) is passed over; an interpreter named
# with -DPython3_EXECUTABLE is taken as it is.
function(velmora_python_has_pefile result candidate)
  execute_process(COMMAND ${candidate} -c "import pefile"
                  RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  if(NOT status EQUAL 0)
    set(${result} FALSE PARENT_SCOPE)
  endif()
endfunction()
if(NOT Python3_EXECUTABLE)
  find_program(VELMORA_PYTHON_WITH_PEFILE NAMES python3 VALIDATOR velmora_python_has_pefile)
  if(VELMORA_PYTHON_WITH_PEFILE)
    set(Python3_EXECUTABLE ${VELMORA_PYTHON_WITH_PEFILE})
  else()
    message(WARNING "No python3 on PATH can import pefile (Debian: python3-pefile); "
                    "the program-file checks will fail.")
  endif()
endif()
find_package(Python3 REQUIRED COMPONENTS Interpreter)
