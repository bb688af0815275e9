# Builds the Windows program in one command, from the source tree's root:
#   cmake -P cmake/toolchains/build-windows.cmake
# First the host form tool (linux preset), then the windows-x86 preset (the program as
# shipped: build/windows-x86/bin/velmora.exe) and the windows-x64 preset (its twin for
# Wine: build/windows-x64/bin/velmora.exe).
cmake_minimum_required(VERSION 3.25)
get_filename_component(root "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)

function(step)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${root} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "failed (${rc}): ${command}")
  endif()
endfunction()

step(${CMAKE_COMMAND} --preset linux)
step(${CMAKE_COMMAND} --build --preset linux --target velmora-form)
foreach(preset windows-x86 windows-x64)
  step(${CMAKE_COMMAND} --preset ${preset})
  step(${CMAKE_COMMAND} --build --preset ${preset})
endforeach()
message(STATUS "Windows program: ${root}/build/windows-x86/bin/velmora.exe (64-bit twin: build/windows-x64/bin/velmora.exe)")
