/*
 * Puts the Unix mode's messages together and hands each over as one line; a usage error also ends
 * the program.
 */
#include "scrivel/run/unix_messages.h"

#include <string>

#include "scrivel/platform/program_end.h"
#include "scrivel/platform/unix_streams.h"
#include "scrivel/text/cp850.h"

namespace scrivel {

void unixMessage(std::string_view name, std::string_view reason) {
  std::string line = "scrivel: ";
  line += name;
  line += ": ";
  line += reason;
  platform::writeMessageLine(line);
}

void unixUsageError(std::string_view line) {
  platform::writeMessageLine("scrivel: " + cp850ToUtf8(line));
  platform::writeMessageLine("Try 'scrivel --help' for the forms and options.");
  // Recorded before endProgram, which takes no status itself.
  platform::recordExitCode(kUnixUsage);
  platform::endProgram();
}

}  // namespace scrivel
