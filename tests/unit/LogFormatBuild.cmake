# A PG_LOG format that ACE would misread stops the build: compiles LogFormatProbe.cpp once
# per case and expects the accepted case to compile and every other to fail in the format check.
#   cmake -DCXX=<compiler> -DROOT=<source dir> -P LogFormatBuild.cmake
foreach(case ACCEPTED LONG_WITH_L SIZE_WITH_Z LONG_FOR_D)
  execute_process(
    COMMAND ${CXX} -std=c++20 -fsyntax-only -I${ROOT} -D${case} ${ROOT}/tests/unit/LogFormatProbe.cpp
    RESULT_VARIABLE status ERROR_VARIABLE errors OUTPUT_QUIET)
  if(case STREQUAL "ACCEPTED")
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "the accepted format did not compile:\n${errors}")
    endif()
  elseif(status EQUAL 0)
    message(FATAL_ERROR "${case}: the mistaken format compiled")
  elseif(NOT errors MATCHES "PG_LOG_format_")
    message(FATAL_ERROR "${case}: failed for another reason than the format check:\n${errors}")
  else()
    message(STATUS "${case}: refused")
  endif()
endforeach()
