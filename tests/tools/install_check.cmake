# `cmake --install` into a scratch prefix puts the program, its launcher and its icon where the
# desktop's application menu looks for them, and the launcher is a valid desktop entry naming
# them. Run as: cmake -DBUILD_DIR=... -DPREFIX=... -P install_check.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()
set(launcher ${PREFIX}/share/applications/orbin.desktop)
foreach(path ${PREFIX}/bin/orbin ${launcher} ${PREFIX}/share/icons/hicolor/128x128/apps/orbin.png)
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()
file(STRINGS ${launcher} exec REGEX "^Exec=")
file(STRINGS ${launcher} icon REGEX "^Icon=")
if(NOT exec MATCHES "^Exec=orbin( |$)" OR NOT icon STREQUAL "Icon=orbin")
  message(FATAL_ERROR "the launcher names another program or icon: ${exec} ${icon}")
endif()
find_program(validate desktop-file-validate)
if(validate)
  execute_process(COMMAND ${validate} ${launcher} RESULT_VARIABLE status OUTPUT_VARIABLE out
                  ERROR_VARIABLE out)
  if(NOT status EQUAL 0 OR out MATCHES "error")
    message(FATAL_ERROR "desktop-file-validate: ${out}")
  endif()
endif()
# The installed program runs: its help needs no display.
execute_process(COMMAND ${PREFIX}/bin/orbin --help RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the installed orbin --help failed: ${status}")
endif()
file(REMOVE_RECURSE ${PREFIX})
