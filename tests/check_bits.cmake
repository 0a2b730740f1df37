# The false-hit curve of tools/check-bits-curve on one shipped game with the
# built engine.
add_pytest(check_bits_curve_test check_bits_curve_test.py --engine $<TARGET_FILE:velmora>)
set_tests_properties(check_bits_curve_test PROPERTIES LABELS tools TIMEOUT 300)
