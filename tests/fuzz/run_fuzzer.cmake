# Runs one fuzz target for ctest: first over the corpus kept in the repository, then for SECONDS
# (or the environment's VESTO_FUZZ_SECONDS). New inputs go to FOUND, never into the repository;
# an input that breaks a rule is kept in ARTIFACTS and fails the test.
if(DEFINED ENV{VESTO_FUZZ_SECONDS})
  set(SECONDS $ENV{VESTO_FUZZ_SECONDS})
endif()
execute_process(
  COMMAND ${FUZZER} -max_total_time=${SECONDS} -timeout=10 -print_final_stats=1
          -artifact_prefix=${ARTIFACTS} ${FOUND} ${CORPUS}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${FUZZER} found an input that breaks a rule (status ${status}); see ${ARTIFACTS}")
endif()
