# The include graph against the layers: no include runs upward or across, no cycle between
# units or folders. The first test shows that the check finds such faults at all.
if(Python3_Interpreter_FOUND)
  set(SONNARY_LAYER_PYTHON ${Python3_EXECUTABLE})
else()
  set(SONNARY_LAYER_PYTHON python3)
endif()
add_test(NAME layers_selftest
         COMMAND ${SONNARY_LAYER_PYTHON} ${PROJECT_SOURCE_DIR}/scripts/check-layers.py --self-test)
add_test(NAME layers
         COMMAND ${SONNARY_LAYER_PYTHON} ${PROJECT_SOURCE_DIR}/scripts/check-layers.py ${PROJECT_SOURCE_DIR})
set_tests_properties(layers_selftest layers PROPERTIES TIMEOUT 60)
