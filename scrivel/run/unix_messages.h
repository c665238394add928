#pragma once
// What the Unix mode tells its user: nothing on success, one line on
// standard error per warning or error ("scrivel: NAME: reason"), and an
// exit status a shell script can test.

#include <string_view>

namespace scrivel {

/// The Unix mode's exit statuses.
enum UnixStatus : int {
  kUnixDone = 0,     ///< every file converted or needing nothing
  kUnixSkipped = 1,  ///< some file skipped or failed, the others done
  kUnixUsage = 2,    ///< the command line could not be read
};

/// "scrivel: NAME: reason" on standard error (name as typed, UTF-8).
void unixMessage(std::string_view name, std::string_view reason);

/// A parameter error in the Unix mode: its line (code page 850) and where
/// help is, on standard error; ends with kUnixUsage.
[[noreturn]] void unixUsageError(std::string_view line);

}  // namespace scrivel
