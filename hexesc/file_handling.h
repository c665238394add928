#pragma once
// Opening the files of a hexesc run and putting a converted file in the
// place of its input.

#include <sys/stat.h>

#include <string>

#include "hexesc/dos_stream.h"

namespace hexesc {

/// Opens the input file name for reading; -1 (errno set) when it cannot be
/// opened for whatever reason, a directory included. For an in-place
/// conversion (in_place) the open never waits: a FIFO without a writer is
/// opened at once, and Replacement::begin() then refuses it as no regular
/// file.
int open_input(const char* name, bool in_place);

/// The file through which a result reaches its place: the input of an
/// in-place conversion, or a named output. It is made in the folder of the
/// file it replaces, unnamed where the file system allows (a name only
/// once it is complete, so that nothing is left behind however the run
/// ends), else under a fresh name no other run can be using; it is never
/// opened through a symbolic link. Its owner and mode are set through its
/// descriptor, and it takes the file's place from the folder's descriptor
/// after it was written and closed in full, checked to be the file the
/// descriptor names. Until then the old file is as it was; a failed or
/// interrupted run leaves no temporary file.
///
/// The name given is followed through symbolic links one step at a time.
/// In a folder that other users may write (its group or others may, or it
/// is not the caller's), a symbolic link or a file of several hard links
/// owned by another user is not written through (FOREIGN_LINK): another
/// user could have put it there to lead the result onto a file of the
/// caller's choice.
class Replacement {
 public:
  enum class Status { OK, READ_ONLY, NOT_REGULAR, FOREIGN_LINK, FAILED };

  /// Prepares the named output output_name for a run that reads input_fd.
  /// OK: fd() is the new file, or for an existing output that is no
  /// regular file (a device, a FIFO) that file itself, opened for writing.
  /// FOREIGN_LINK as above. FAILED (see error()) when the output cannot be
  /// written: a directory, a dangling symbolic link, the very file
  /// input_fd reads, a file its owner may not write (read-only, even for
  /// root), another user's file (root excepted, who gives the result back
  /// to its owner), or a folder where the new file cannot be created.
  Status begin_output(const char* output_name, int input_fd);

  Replacement() = default;
  ~Replacement();
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  /// Creates the new file for the input input_name (open as input_fd).
  /// READ_ONLY when the input may not be written by its owner;
  /// NOT_REGULAR when it is no regular file (a FIFO, a device);
  /// FOREIGN_LINK as above; FAILED (see error()) when the caller does not
  /// own the input (root excepted, who gives the result back to its
  /// owner), may not write it, the name no longer leads to the file
  /// input_fd reads, or the new file cannot be created. On OK, fd() is the
  /// new file for writing; it belongs to the OutStream that writes it. A
  /// new file never committed is removed at the latest when this object
  /// ends.
  Status begin(const char* input_name, int input_fd);
  int fd() const { return temp_fd_; }

  /// Gives the new file written through fout the owner and permission
  /// bits of the file it replaces (a new output those of a new file),
  /// closes it and puts it in that file's place; the result of an
  /// in-place conversion is flushed to disk first, as it is then the only
  /// copy of the text. On any failure the new file is removed, the old
  /// file is left as it was and the result is false (see error()).
  bool commit(OutStream& fout);

  /// Closes fout and removes the new file; the old file stays as it was.
  void abandon(OutStream& fout);

  /// errno of the failure reported by begin() or commit().
  int error() const { return error_; }
  /// True when commit() failed at its last step, giving the result its
  /// name.
  bool failed_at_rename() const { return failed_at_rename_; }
  /// True when the new file has no name until commit() gives it one.
  bool unnamed() const { return unnamed_; }
  /// True when commit() puts the new file in the place of an existing one
  /// (the input in place, or an existing named output).
  bool replaces_a_file() const { return existed_ && !direct_; }

 private:
  /// Follows name to the folder (dir_fd_) and entry (base_) it leads to;
  /// st gets the entry's status and exists whether there is one.
  Status locate(const char* name, struct stat& st, bool& exists);
  /// Follows the symbolic link base_ in dir_fd_ one step: dir_fd_ and
  /// base_ then name what it points to (or, where the link was replaced
  /// meanwhile, the same name again). False with stop set where it is
  /// not followed: another user's link in a shared folder (shared), or a
  /// failure (see error()).
  bool follow_link(bool shared, Status& stop);
  /// The text of the link open as link_fd; false (error() set) when it
  /// cannot be read or is too long for a path.
  bool read_link_text(int link_fd, std::string& text);
  /// Makes the new file in the folder of the file replaced, with the
  /// ending signals held until a named one is registered for removal.
  bool create_temp();
  /// Gives the complete new file the name base_ in dir_fd_.
  bool put_in_place();
  /// Links the unnamed new file in as name in dir_fd_; errno on failure.
  bool link_unnamed(const std::string& name) const;
  /// Links the unnamed new file in, or checks the named one, under a
  /// fresh name in temp_; false when it is not (any longer) the file of
  /// anchor_fd_.
  bool name_temp();
  void remove_temp();

  int dir_fd_ = -1;       ///< the folder of the file replaced
  std::string base_;      ///< the name of the file replaced in that folder
  std::string temp_;      ///< the new file's name there, empty while it has none
  int temp_fd_ = -1;      ///< the new file, written through the OutStream
  int anchor_fd_ = -1;    ///< the new file, held until it has its place
  bool unnamed_ = false;  ///< made with O_TMPFILE
  bool existed_ = false;  ///< base_ named a file at the start
  unsigned mode_ = 0;     ///< permission bits of the result
  unsigned uid_ = 0, gid_ = 0;
  bool keep_owner_ = false;  ///< give the result the old file's owner and group
  bool durable_ = false;     ///< flush the result to disk before it is put in place
  bool direct_ = false;      ///< fd() is the output itself (nothing put in place)
  int error_ = 0;
  bool failed_at_rename_ = false;
};

}  // namespace hexesc
