// The manager's own exit statuses and the reports that go with them, for the menu, the first-time
// setup and the services alike.
#pragma once

namespace vesto {

inline constexpr int kExitNormal = 0;             // the Exit service; no title buffer at start
inline constexpr int kExitSetupWithoutBuffer = 11;
inline constexpr int kExitRecordNotWritten = 12;
inline constexpr int kExitTableNotOpened = 99;

// perror texts: the system's text for the error follows them.
inline constexpr const char* kOpenFailedReport = "The 'open' function bombed! ";
inline constexpr const char* kRecordNotWrittenReport = "\aThe RECORD was not written! ";

}  // namespace vesto
