# The save fault tests kill a sonnary-tags child at each of its writes in turn. The child gets
# this shim preloaded; the test finds it and the command through the definitions below.
add_library(sonnary_killshim SHARED ${CMAKE_CURRENT_SOURCE_DIR}/faultshim/killshim.cpp)
target_link_libraries(sonnary_killshim PRIVATE ${CMAKE_DL_LIBS})
if(TARGET tst_savefaults AND TARGET sonnary-tags)
  add_dependencies(tst_savefaults sonnary_killshim sonnary-tags)
  target_compile_definitions(tst_savefaults PRIVATE
    SONNARY_KILLSHIM="$<TARGET_FILE:sonnary_killshim>"
    SONNARY_TAGS_COMMAND="$<TARGET_FILE:sonnary-tags>")
endif()
