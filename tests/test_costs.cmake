# Read by ctest after the discovered tests: the tests that take longest get a high COST, so
# ctest starts them first (it knows no times yet on a fresh build tree).
set_tests_properties(
    AutopilotRun.FromAFreshInstallToLevelThreeInTwoProcesses
    AutopilotRun.ARunThatEndsBeforeTheGoalSaysSoAndFails
    PROPERTIES COST 10000)
