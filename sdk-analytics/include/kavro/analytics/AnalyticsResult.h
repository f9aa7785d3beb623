// The result codes of the analytics records' int-returning operations
// (AnalyticsTPSEntry's add operations, get_timestamp), and their names for
// logs. Plain constants: no ownership, usable from any thread.
#pragma once

namespace Kavro {
namespace Analytics {
namespace Desktop {

enum AnalyticsResult : int {
    kAnalyticsSuccess = 0,
    kAnalyticsFailure = 1,  // a typed-list append failed (memory exhausted)
};

// Returns: the name of a result code ("success", "failure"), or "unknown
// result" for any other number. The text is static.
const char* ResultText(int code);

}  // namespace Desktop
}  // namespace Analytics
}  // namespace Kavro
