#include "scrivel/run/entry.h"

#include <cstdio>

namespace scrivel {

int runScrivel(int, char**) {
  std::puts("SCRIVEL (/? for help)");
  return 0;
}

}  // namespace scrivel
