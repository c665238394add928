#pragma once
// One cell of a DOS text screen: a character and its attribute.

#include <cstdint>

namespace scrivel::platform {

/// One screen cell.
struct Cell {
  uint8_t character = ' ';
  uint8_t attribute = 0x07;
};

}  // namespace scrivel::platform
