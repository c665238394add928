// The per-file values shared by the per-file run and the line transforms.

#include "scrivel/convert/file_run_state.h"

namespace scrivel {

FileRunState& fileRun() {
  static FileRunState state;
  return state;
}

}  // namespace scrivel
