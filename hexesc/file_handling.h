#pragma once
// Opening the files of a hexesc run and putting a converted file in the
// place of its input.

#include <string>

#include "hexesc/dos_stream.h"

namespace hexesc {

/// Opens the input file name for reading; -1 (errno set) when it cannot be
/// opened for whatever reason, a directory included. For an in-place
/// conversion (in_place) the open never waits: a FIFO without a writer is
/// opened at once, and Replacement::begin() then refuses it as no regular
/// file.
int open_input(const char* name, bool in_place);

/// Opens the output file name for writing, truncating an existing file and
/// creating a missing one; -1 (errno set) on failure, and also when name is
/// the very file input_fd reads, which truncating would destroy, or a file
/// its owner may not write (read-only, even for root).
int open_named_output(const char* name, int input_fd);

/// The temporary file of an in-place conversion. It lies in the input's own
/// directory under a name no other run can be using, is never opened
/// through a symbolic link, and replaces the input by one rename after it
/// was written, flushed to disk and closed in full.
class Replacement {
 public:
  enum class Status { OK, READ_ONLY, NOT_REGULAR, FAILED };

  Replacement() = default;
  ~Replacement();
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  /// Creates the temporary file for the input input_name (open as
  /// input_fd). READ_ONLY when the input may not be written by its owner;
  /// NOT_REGULAR when it is no regular file (a FIFO, a device); FAILED (see
  /// error()) when the caller does not own the input (root excepted, who
  /// gives the result back to its owner), may not write it, or the
  /// temporary file cannot be created. On OK, fd() is the temporary file for writing; it
  /// belongs to the OutStream that writes it. A temporary file never
  /// committed is removed at the latest when this object ends.
  Status begin(const char* input_name, int input_fd);
  int fd() const { return temp_fd_; }

  /// Gives the temporary file written through fout the input's permission
  /// bits, flushes it to disk, closes it and renames it over the input.
  /// On any failure the temporary file is removed, the input is left as it
  /// was and the result is false (see error()).
  bool commit(OutStream& fout);

  /// Closes fout and removes the temporary file; the input stays as it was.
  void abandon(OutStream& fout);

  /// errno of the failure reported by begin() or commit().
  int error() const { return error_; }
  /// True when commit() failed at its last step, the rename itself.
  bool failed_at_rename() const { return failed_at_rename_; }

 private:
  void remove_temp();

  std::string target_;  ///< the file replaced (links resolved)
  std::string temp_;    ///< the temporary file, empty when there is none
  int temp_fd_ = -1;
  unsigned mode_ = 0;   ///< permission bits of the input
  unsigned uid_ = 0, gid_ = 0;
  int error_ = 0;
  bool failed_at_rename_ = false;
};

}  // namespace hexesc
