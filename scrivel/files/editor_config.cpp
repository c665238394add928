/*
 * Fetches a file's .editorconfig properties through the EditorConfig library, or, built without
 * it, answers with an error through the same two functions. A look makes a handle, parses into it
 * and copies the pairs out before the handle goes; failures come back as text in the result.
 */
#include "scrivel/files/editor_config.h"

#include <string>

#if SCRIVEL_EDITORCONFIG
#include <editorconfig/editorconfig.h>
#endif

namespace scrivel {

#if SCRIVEL_EDITORCONFIG

namespace {

/// The library's handle, given back however the look ends.
class EditorConfigHandle {
 public:
  EditorConfigHandle() : handle_(editorconfig_handle_init()) {}
  ~EditorConfigHandle() {
    if (handle_ != nullptr) editorconfig_handle_destroy(handle_);
  }
  // One owner only: a copy would destroy the same handle a second time.
  EditorConfigHandle(const EditorConfigHandle&) = delete;
  EditorConfigHandle& operator=(const EditorConfigHandle&) = delete;
  EditorConfigHandle(EditorConfigHandle&&) = delete;
  EditorConfigHandle& operator=(EditorConfigHandle&&) = delete;

  [[nodiscard]] editorconfig_handle get() const { return handle_; }

 private:
  editorconfig_handle handle_;
};

/// The line of a failed parse: above 0 the library's number is the line of
/// the file it could not read; below 0 one of its own errors.
std::string parseError(int result, editorconfig_handle handle) {
  const char* file = editorconfig_handle_get_err_file(handle);
  const std::string where = file != nullptr ? std::string(file) + ": " : std::string();
  if (result > 0) return where + "line " + std::to_string(result) + " cannot be read";
  const char* message = editorconfig_get_error_msg(result);
  return where + (message != nullptr ? message : "cannot be read");
}

}  // namespace

bool editorConfigBuiltIn() {
  return true;
}

EditorConfigLook editorConfigOf(const std::string& hostPath) {
  EditorConfigLook look;
  const EditorConfigHandle handle;
  // The library returns null when it cannot allocate a handle, and parsing needs one.
  if (handle.get() == nullptr) {
    look.error = "out of memory reading .editorconfig";
    return look;
  }
  // The library takes only a full path; a relative one comes back as a negative result.
  const int result = editorconfig_parse(hostPath.c_str(), handle.get());
  if (result != 0) {
    look.error = parseError(result, handle.get());
    return look;
  }
  const int count = editorconfig_handle_get_name_value_count(handle.get());
  for (int k = 0; k < count; ++k) {
    const char* name = nullptr;
    const char* value = nullptr;
    editorconfig_handle_get_name_value(handle.get(), k, &name, &value);
    if (name == nullptr || value == nullptr) continue;
    // The pointers lead into the handle's own storage, so the strings are copied here, before the
    // handle is destroyed on return.
    look.properties.push_back({name, value});
  }
  return look;
}

#else

bool editorConfigBuiltIn() {
  return false;
}

EditorConfigLook editorConfigOf(const std::string& /*hostPath*/) {
  // The error is set so that a caller can tell this from a file that simply has no properties.
  return {{}, "the EditorConfig library is not built in"};
}

#endif

}  // namespace scrivel
