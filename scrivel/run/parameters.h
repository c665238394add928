#pragma once
// Turning the parameter line into RunSettings.

namespace scrivel {

/// helpRequest true: usage help and exit code 255. Otherwise fills and
/// validates RunSettings, echoes them and loads the lookup table; returns
/// only when everything is valid.
void parseParameters(bool helpRequest);

}  // namespace scrivel
