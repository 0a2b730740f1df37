# The perft test also runs the velmora-perft tool.
if(TARGET perft_test AND TARGET velmora-perft)
  target_compile_definitions(perft_test PRIVATE VELMORA_PERFT_BINARY="$<TARGET_FILE:velmora-perft>")
  add_dependencies(perft_test velmora-perft)
endif()
