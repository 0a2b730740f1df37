# The transposition-table study runner (tools/tt-study) and its PGN converter:
# parsing of captured engine output, refusal of bad requests, and a small
# real study with the built engine.
add_pytest(tt_study_test tt_study_test.py
           --engine $<TARGET_FILE:velmora> --randomtab-tool $<TARGET_FILE:velmora-randomtab>)
set_tests_properties(tt_study_test PROPERTIES LABELS tools TIMEOUT 300)
# The engine's -limits 1, its -help, the manual and the study tool list the
# same replacement schemes in the same order.
add_pytest(scheme_lists_test scheme_lists_test.py --engine $<TARGET_FILE:velmora>)
set_tests_properties(scheme_lists_test PROPERTIES LABELS tools TIMEOUT 120)

# What a summary counts as a finding (Holm's correction, key noise), the load
# of every setting, the split by phase, results read back for a remade
# summary, the timing's rounds and medians, on made-up outcomes; and
# report.html as headless Chromium shows it (skipped without chromium).
add_pytest(tt_study_findings_test tt_study_findings_test.py)
set_tests_properties(tt_study_findings_test PROPERTIES LABELS tools TIMEOUT 120)

# Kept runs (resuming after an interrupt, a failed run, what is reused, damaged
# outputs, inputs changed meanwhile), plan / run-one / collect, and outputs
# that stay whole when an interrupt or a full disk stops a study (the full
# disk is a tmpfs of the test's own, skipped without root), on small studies
# with the built engine.
add_pytest(tt_study_runs_test tt_study_dist_test.py::TestKeptRuns
           ${CMAKE_CURRENT_SOURCE_DIR}/tt_study_dist_test.py::TestPlanAndCollect
           ${CMAKE_CURRENT_SOURCE_DIR}/tt_study_dist_test.py::TestWholeOutputs
           --engine $<TARGET_FILE:velmora>)
# Whole small studies: some 20 s in Release, over two minutes under the
# sanitizers, so the Release suite alone runs them.
set_tests_properties(tt_study_runs_test PROPERTIES LABELS "tools;heavy" TIMEOUT 900)
# The same study on a Dask cluster (scheduler and two workers, and workers
# that lack the engine or the inputs, or have another build, in mount
# namespaces of their own) and as a Slurm job array on a single-node
# cluster, both started by the test; skipped when their packages are
# missing or the cluster cannot start.
add_pytest(tt_study_cluster_test tt_study_dist_test.py::TestDaskCluster
           ${CMAKE_CURRENT_SOURCE_DIR}/tt_study_dist_test.py::TestSlurmCluster
           --engine $<TARGET_FILE:velmora>)
set_tests_properties(tt_study_cluster_test PROPERTIES LABELS "tools;heavy" TIMEOUT 600)

# tt-study combine over small real studies at two depths: each cell is its
# study's own, places follow the ratios, the figure names every setting, and
# studies that do not go together are refused.
add_pytest(tt_study_combine_test tt_study_combine_test.py
           --engine $<TARGET_FILE:velmora> --randomtab-tool $<TARGET_FILE:velmora-randomtab>)
set_tests_properties(tt_study_combine_test PROPERTIES LABELS "tools;heavy" TIMEOUT 600)
