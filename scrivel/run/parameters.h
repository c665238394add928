#pragma once
// Turning the parameter line into RunSettings.

namespace scrivel {

struct LookupTable;

/// helpRequest true: usage help and exit code 255. Otherwise fills and
/// validates RunSettings, echoes them and loads the lookup table into
/// table; returns only when everything is valid.
void parseParameters(bool helpRequest, LookupTable& table);

}  // namespace scrivel
