"""Cases that cannot run here, shown as skipped: the test says why on its output and ends with
SKIPPED, the status that the tests' CMake files give CTest as SKIP_RETURN_CODE, so that CTest,
scripts/test and CI report it as skipped rather than passed. A case that can skip is a CTest
test of its own, so that a skip never hides the cases that ran."""

import sys
import unittest

SKIPPED = 77


def skip(reason):
    """Ends the test as skipped, saying why."""
    print(f"skipped: {reason}", flush=True)
    sys.exit(SKIPPED)


def run_unittests(module, names=(), without=()):
    """Runs the cases of module named in names (every case when none is named), less those whose
    name (Class.test_name) is in without, as unittest.main would with verbosity 2. Returns 1
    when a case failed, SKIPPED when none failed and one was skipped (each skipped case and its
    reason are printed last), and 0 when every case passed."""
    loader = unittest.TestLoader()
    if names:
        suite = loader.loadTestsFromNames(names, module)
    else:
        suite = loader.loadTestsFromModule(module)
    cases = []

    def flatten(tests):
        for test in tests:
            if isinstance(test, unittest.TestSuite):
                flatten(test)
            elif f"{type(test).__name__}.{test._testMethodName}" not in without:
                cases.append(test)

    flatten(suite)
    if not cases:
        print("no such case: " + " ".join(names), file=sys.stderr)
        return 1
    result = unittest.TextTestRunner(verbosity=2, stream=sys.stdout).run(
        unittest.TestSuite(cases))
    if not result.wasSuccessful():
        return 1
    if result.skipped:
        for test, reason in result.skipped:
            print(f"skipped: {type(test).__name__}.{test._testMethodName}: {reason}", flush=True)
        return SKIPPED
    return 0
