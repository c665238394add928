#include "scrivel/run/unix_mode.h"

#include "scrivel/run/run_settings.h"

namespace scrivel {

void applyUnixDefaults(RunSettings& settings) {
  ConvertOptions& o = settings.convert;
  o.unixMode = true;
  o.outputEol = "\n";
  o.appendEof = false;
  o.fixTabs = false;
  o.fixBackspaces = false;
  o.trimRight = false;
  o.trimLeft = false;
  o.zapBlankLines = false;
  o.wholeLines = true;
  // As dos2unix does when it makes Unix text.
  o.removeByteOrderMark = true;
  o.addFinalLineEnd = false;
  o.statusQuiet = true;
  o.useColor = false;
  // Refused here means left as it is: the run names the file and goes on.
  o.output.overwriteMode = "N";
}

}  // namespace scrivel
