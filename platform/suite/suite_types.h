// Results of the main program's components (connection manager, device list, model catalogue,
// connection component), as their methods answer them. 0 is success, as a component method's
// S_OK; every other value is a failure its caller reports as such.
#pragma once

#include <cstdint>

namespace platform::suite {

using SuiteResult = int32_t;

inline constexpr SuiteResult kSuiteOk = 0;
inline constexpr SuiteResult kSuiteTimedOut = 1;      // the port stayed held, or no byte came in time
inline constexpr SuiteResult kSuiteNotAcquired = 2;   // the port was used without holding the phone
inline constexpr SuiteResult kSuiteNoConnection = 3;  // no such connection, or its phone went
inline constexpr SuiteResult kSuiteLineFailed = 4;    // the phone's line broke or closed
inline constexpr SuiteResult kSuiteNotFound = 5;      // no such property, device or model
inline constexpr SuiteResult kSuiteRefused = 6;       // another caller's object, a bad argument
inline constexpr SuiteResult kSuiteBusFailed = -1;    // the host is gone or did not answer

// Connection types and statuses of the device list that the programs keep (a phone on a cable).
inline constexpr uint32_t kConnectionTypeUsb = 0x4000;
inline constexpr uint32_t kConnectionTypeSerial = 0x400;

}  // namespace platform::suite
