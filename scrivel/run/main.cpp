// Program entry of SCRIVEL.
#include "scrivel/run/entry.h"

int main(int argc, char** argv) {
  return scrivel::runScrivel(argc, argv);
}
