# The parse guard's test makes its crafted files with the benchmark's generator.
if(TARGET tst_parseguard)
  target_compile_definitions(tst_parseguard PRIVATE SONNARY_BENCH_DIR="${PROJECT_SOURCE_DIR}/bench")
endif()
