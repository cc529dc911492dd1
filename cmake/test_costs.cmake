# The tests that take seconds, and about how many, for ctest: it includes
# this file after the tests gtest_discover_tests found (TEST_INCLUDE_FILES).
#
# ctest -j starts the tests that took longest in its last run first
# (Testing/Temporary/CTestCostData.txt). A fresh build tree has no such
# times, and ctest would start the tests in the order they are listed, where
# the parameterised cases and the package's tests come last: a wait of 10 s
# started last ends well after everything else. A COST starts them first
# there too; once ctest has times of its own, it goes by those.
#
# Each is a regular expression for the tests' full names, then the seconds.
set(kudomatic_test_costs
  # The program's own wait for another run's directory lock (10 s), then the
  # error screen's pause (4 s), which no key can end for piped setup.
  "^SharedBoard\\.SetupDoesNotReplaceTheFileDuringABulletinRun$" 14
  # Three runs of the guide's that fail, each waiting out the error screen's
  # pause with no keyboard.
  "^Guide\\.EveryCommandBlockWorksAsPrinted$" 12
  # The wait for another run's directory lock.
  "^RunLock\\.(ARunThatGivesUp|ALockFileThisUserMayNotOpen|WhereTheLocksAreHidden|SetupAtATerminalThatCannotTell|AHolderThatProcHides)" 10
  "^SharedBoard\\.ASecondRunWaitsForTheFirst" 10
  "^Promises\\.ARunWaitsTenSecondsForAnotherRunsDirectory$" 10
  # 200,000 files made and removed.
  "^BulletinTemporaries\\.ADirectoryFullOfTemporaryNamesCostsNoMemory$" 8
  # lintian on the package, as soon as it is built.
  "^Package\\.Lintian" 4
  # A board of 16,777,216 users scanned.
  "^BigBoard/.*16777216" 5
  # The error screen's pause, which no key ends for piped setup or a run
  # without a keyboard.
  "^ScriptedSetup\\.AnAnswerATerminalWouldRefuse" 4
  "^SetupBreakingOff\\.InputEndingBeforeTheLastAnswer" 4
  "^Recipes\\.(AFailedRunLogsItsWholeCause|TheCronJobsLogEndsWithTheWholeCauseAndTheStatus)$" 4
  "^Foundation\\.(WithoutConfigTheBannerGivesWayToTheErrorScreenForFourSeconds|RedirectedOutputGetsTheFinalScreenAsText)$" 4
)

foreach(test IN LISTS unit_tests_TESTS e2e_tests_TESTS package_tests_TESTS)
  set(at 0)
  list(LENGTH kudomatic_test_costs count)
  while(at LESS count)
    list(GET kudomatic_test_costs ${at} pattern)
    math(EXPR next "${at} + 1")
    list(GET kudomatic_test_costs ${next} seconds)
    if(test MATCHES "${pattern}")
      set_tests_properties("${test}" PROPERTIES COST ${seconds})
      break()
    endif()
    math(EXPR at "${at} + 2")
  endwhile()
endforeach()
