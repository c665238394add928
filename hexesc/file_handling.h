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

/// The temporary file through which a result reaches its place: the input
/// of an in-place conversion, or a named output. It lies in the directory
/// of the file it replaces, under a name no other run can be using, is
/// never opened through a symbolic link, and takes the file's place by one
/// rename after it was written and closed in full. Until then the old file
/// is as it was; a failed or interrupted run leaves no temporary file.
class Replacement {
 public:
  enum class Status { OK, READ_ONLY, NOT_REGULAR, FAILED };

  /// Prepares the named output output_name for a run that reads input_fd.
  /// OK: fd() is the temporary file, or for an existing output that is no
  /// regular file (a device, a FIFO) that file itself, opened for writing.
  /// FAILED (see error()) when the output cannot be written: a directory,
  /// a dangling symbolic link, the very file input_fd reads, a file its
  /// owner may not write (read-only, even for root), another user's file
  /// (root excepted, who gives the result back to its owner), or a folder
  /// where the temporary file cannot be created.
  Status begin_output(const char* output_name, int input_fd);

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

  /// Gives the temporary file written through fout the permission bits of
  /// the file it replaces (a new output those of a new file), closes it and
  /// renames it over that file; the result of an in-place conversion is
  /// flushed to disk first, as it is then the only copy of the text. On any
  /// failure the temporary file is removed, the old file is left as it was
  /// and the result is false (see error()).
  bool commit(OutStream& fout);

  /// Closes fout and removes the temporary file; the old file stays as it
  /// was.
  void abandon(OutStream& fout);

  /// errno of the failure reported by begin() or commit().
  int error() const { return error_; }
  /// True when commit() failed at its last step, the rename itself.
  bool failed_at_rename() const { return failed_at_rename_; }

 private:
  void remove_temp();

  /// Creates the temporary file beside target_ with the ending signals
  /// held until it is registered for removal.
  bool create_temp();

  std::string target_;  ///< the file replaced (links resolved)
  std::string temp_;    ///< the temporary file, empty when there is none
  int temp_fd_ = -1;
  unsigned mode_ = 0;  ///< permission bits of the result
  unsigned uid_ = 0, gid_ = 0;
  bool keep_owner_ = false;  ///< give the result the old file's owner and group
  bool durable_ = false;     ///< flush the result to disk before the rename
  bool direct_ = false;      ///< fd() is the output itself (no rename)
  int error_ = 0;
  bool failed_at_rename_ = false;
};

}  // namespace hexesc
