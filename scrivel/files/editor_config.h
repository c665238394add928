#pragma once
// The properties a file's .editorconfig files give it, read with the
// EditorConfig core library: the folders from the file's own up to the
// first file that says root = true, sections matched against the file's
// path. Handed back as plain names and values; what they mean to a
// conversion is for the run to say.

#include <string>
#include <vector>

namespace scrivel {

struct EditorConfigProperty {
  std::string name;   ///< lower-cased by the library
  std::string value;  ///< lower-cased for the properties the library knows
};

struct EditorConfigLook {
  std::vector<EditorConfigProperty> properties;  ///< in the order the library gives them
  /// Empty when the files were read; else what went wrong, naming the
  /// .editorconfig file where there is one ("/p/.editorconfig: line 3
  /// cannot be read").
  std::string error;
};

/// True when the program was built with the EditorConfig library.
bool editorConfigBuiltIn();

/// The properties of the file at hostPath (absolute); without the library,
/// none, with an error saying so.
EditorConfigLook editorConfigOf(const std::string& hostPath);

}  // namespace scrivel
