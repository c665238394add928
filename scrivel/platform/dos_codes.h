#pragma once
// The numbers the program shares with DOS and with its callers: exit codes,
// DOS error numbers and DOS attribute bits.

namespace scrivel {

/// The exit codes of scrivel (the program end keeps the last one recorded).
enum ExitCode : int {
  kExitDone = 0,         ///< done; under /REPLACE: the last file was replaced
  kExitNoChange = 1,     ///< under /REPLACE the last file needed no change
  kExitNoLineEnd = 249,  ///< a file had no line end in its first 24000 characters
  kExitStopped = 250,    ///< the run stopped (an empty file)
  kExitEscape = 254,     ///< Escape was pressed
  kExitError = 255,      ///< a parameter error, help, a refused overwrite or a file error
};

/// DOS error numbers (0 = success).
inline constexpr int kDosFileNotFound = 2;  ///< also an empty name
inline constexpr int kDosPathNotFound = 3;
inline constexpr int kDosAccessDenied = 5;
inline constexpr int kDosNotSameDevice = 17;
inline constexpr int kDosNoMoreFiles = 18;

/// DOS attribute bits.
inline constexpr int kAttrReadOnly = 0x01;
inline constexpr int kAttrHidden = 0x02;
inline constexpr int kAttrSystem = 0x04;
inline constexpr int kAttrDirectory = 0x10;
inline constexpr int kAttrArchive = 0x20;

}  // namespace scrivel
