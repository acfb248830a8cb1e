# The command-line companion's own test, and the check against an independent reader: the
# Python script writes through sonnary-tags and reads with mutagen, and the other way round.
if(TARGET sonnary-tags)
  if(TARGET tst_sonnarytags)
    target_compile_definitions(tst_sonnarytags PRIVATE SONNARY_TAGS_EXE="$<TARGET_FILE:sonnary-tags>")
    add_dependencies(tst_sonnarytags sonnary-tags)
  endif()

  # Debian's python3-mutagen belongs to the system interpreter; a python3 earlier on PATH
  # (pyenv, a virtualenv) may lack it.
  set(SONNARY_MUTAGEN_PYTHON "")
  foreach(candidate IN ITEMS "${Python3_EXECUTABLE}" /usr/bin/python3)
    if(candidate AND NOT SONNARY_MUTAGEN_PYTHON)
      execute_process(COMMAND ${candidate} -c "import mutagen" RESULT_VARIABLE _mutagen_missing
                      OUTPUT_QUIET ERROR_QUIET)
      if(_mutagen_missing EQUAL 0)
        set(SONNARY_MUTAGEN_PYTHON ${candidate})
      endif()
    endif()
  endforeach()
  if(NOT SONNARY_MUTAGEN_PYTHON)
    # The script reports the missing module and exits with the skip status.
    set(SONNARY_MUTAGEN_PYTHON python3)
  endif()

  add_test(NAME interop_mutagen
           COMMAND ${SONNARY_MUTAGEN_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/interop/check_mutagen.py
                   $<TARGET_FILE:sonnary-tags> ${CMAKE_CURRENT_SOURCE_DIR}/fixtures)
  set_tests_properties(interop_mutagen PROPERTIES
    TIMEOUT 300
    SKIP_RETURN_CODE 77
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;HOME=${SONNARY_TEST_HOME}/interop_mutagen;XDG_DATA_HOME=${SONNARY_TEST_HOME}/interop_mutagen/.local/share;XDG_CONFIG_HOME=${SONNARY_TEST_HOME}/interop_mutagen/.config")
endif()
