# Runs moonfold-duel --matches 3 --seed 1 and checks that it ends well and that its last line is the summary
# of three finished matches without a desync.
execute_process(COMMAND "${DUEL}" --matches 3 --seed 1 OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
string(STRIP "${out}" out)
string(REGEX REPLACE "^.*\n" "" last "${out}")
message("${out}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "moonfold-duel ended with ${rc}: ${err}")
endif()
if(NOT last MATCHES "^matches=3 finished=3 king=[0-9]+ repetition=[0-9]+ timeup=[0-9]+ desync=0 p99_move_ms=[0-9.]+$")
  message(FATAL_ERROR "unexpected last line: ${last}")
endif()
