#pragma once
// The folders a user keeps a program's own settings in, as the desktop
// conventions of the host name them.

#include <string>
#include <string_view>

namespace scrivel::platform {

/// Host path of the folder in which the user keeps the settings of the
/// program `program`: $XDG_CONFIG_HOME/program, or $HOME/.config/program
/// when XDG_CONFIG_HOME is unset, empty or no absolute path. Empty when
/// neither names an absolute folder. The folder need not exist.
std::string userSettingsFolder(std::string_view program);

}  // namespace scrivel::platform
