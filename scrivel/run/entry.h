#pragma once
// The program entry: start-up sequence, file work, program end.

namespace scrivel {

/// Runs the program; never returns normally (ends through the program end).
int runScrivel(int argc, char** argv);

}  // namespace scrivel
