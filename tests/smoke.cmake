# The whole program: the real sonnary binary started on a virtual X server, and the
# installation it comes with.
if(TARGET sonnary)
  add_test(NAME smoke_sonnary
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/smoke/run_sonnary.sh $<TARGET_FILE:sonnary> ${CMAKE_BINARY_DIR})
  set_tests_properties(smoke_sonnary PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77 RUN_SERIAL TRUE)

  add_test(NAME install_layout
           COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DPREFIX=${CMAKE_CURRENT_BINARY_DIR}/install-check
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/smoke/check_install.cmake)
  set_tests_properties(install_layout PROPERTIES TIMEOUT 120)

  # --help and --version answer without any display; an unknown option is an error.
  add_test(NAME cli_info_options COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/smoke/check_cli.sh $<TARGET_FILE:sonnary>)
  set_tests_properties(cli_info_options PROPERTIES TIMEOUT 60)
endif()
