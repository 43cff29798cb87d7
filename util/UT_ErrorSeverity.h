// The severities of error records, in rising order. A manager's severity is
// the highest among its records (none when it holds no record); callers test
// it after an operation: UT_SEVERITY_ERROR or more means the operation
// failed.
#pragma once

enum UT_ErrorSeverity {
    UT_SEVERITY_NONE = 0,
    UT_SEVERITY_MESSAGE = 1,
    UT_SEVERITY_WARNING = 2,
    UT_SEVERITY_ERROR = 3,
    UT_SEVERITY_FATAL = 4
};

// The values are the ones records carry, message files are looked up with
// and callers' results hand on: they never change.
static_assert(UT_SEVERITY_NONE == 0 && UT_SEVERITY_MESSAGE == 1 &&
                  UT_SEVERITY_WARNING == 2 && UT_SEVERITY_ERROR == 3 &&
                  UT_SEVERITY_FATAL == 4,
              "severities keep their stored values");
