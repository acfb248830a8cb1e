# The saves test changes files behind the program's back with the command-line companion, the
# way another program would.
if(TARGET sonnary-tags AND TARGET tst_changedfieldsave)
  target_compile_definitions(tst_changedfieldsave PRIVATE SONNARY_TAGS_EXE="$<TARGET_FILE:sonnary-tags>")
  add_dependencies(tst_changedfieldsave sonnary-tags)
endif()
