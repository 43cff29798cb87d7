# The places an install may go: the prefix and the staging folder (DESTDIR)
# are written into the launcher's command line, the manifest's tab-separated
# records and the install step's lists, so a character none of them can
# carry ends the install with a clear message before anything is written:
# %, $, the quotes " ' `, the backslash, ";" (the lists' separator) and the
# control characters.
#
# Run alone (cmake -P) it checks $ENV{KV_CHECK_PREFIX} and
# $ENV{KV_CHECK_DESTDIR}, as the Makefile's install rule hands them over
# unexpanded.

# The character codes refused: % $ " ' ` \ ; and the control characters.
set(_kv_refused_codes 37 36 34 39 96 92 59 127)
foreach(_n RANGE 1 31)
  list(APPEND _kv_refused_codes ${_n})
endforeach()

function(kv_install_check_path label value)
  if(value STREQUAL "")
    return()
  endif()
  foreach(_n ${_kv_refused_codes})
    string(ASCII ${_n} _c)
    string(FIND "${value}" "${_c}" _at)
    if(NOT _at EQUAL -1)
      if(_n LESS 32 OR _n EQUAL 127)
        set(_bad "a control character")
      else()
        set(_bad "\"${_c}\"")
      endif()
      message(FATAL_ERROR
        "Not installing: ${label} holds ${_bad}, which the launcher or the shell "
        "cannot carry. Choose a ${label} without %, $, quotes, backslashes, "
        "\";\" or control characters.")
    endif()
  endforeach()
  if(label STREQUAL "PREFIX" AND NOT IS_ABSOLUTE "${value}")
    message(FATAL_ERROR "Not installing: PREFIX must be an absolute path.")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  kv_install_check_path(PREFIX "$ENV{KV_CHECK_PREFIX}")
  kv_install_check_path(DESTDIR "$ENV{KV_CHECK_DESTDIR}")
endif()
