# Installs the manual pages, run by cmake --install (and by cpack) through
# install(CODE). The prefix is known only now: cmake --install --prefix DIR
# overrides the one the build was configured with, so the pages are filled
# in here, with the data folder under the prefix actually used, and never
# in the build folder (two installs with different prefixes may run at once).
#
# Set by the caller:
#   SCRIVEL_PAGES        the page sources (NAME.1.in)
#   SCRIVEL_DATA_DIR     the data folder, relative to the prefix or absolute
#   SCRIVEL_MAN_DIR      the folder of section 1, relative or absolute
#   SCRIVEL_GZIP         the gzip program, empty when there is none
# and by the install script itself: CMAKE_INSTALL_PREFIX, DESTDIR.

# The install script sets no policies: this file runs under those of the
# project's minimum version.
cmake_policy(PUSH)
cmake_policy(VERSION 3.25)

# The full path of a folder given relative to the prefix or absolute.
function(scrivel_full_path out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

scrivel_full_path(data_dir "${SCRIVEL_DATA_DIR}")
scrivel_full_path(man_dir "${SCRIVEL_MAN_DIR}")
set(man_dir "$ENV{DESTDIR}${man_dir}")

# The folder as roff text: a backslash is \e, a hyphen \- (so that the
# path copied from the rendered page is the path on disk).
string(REPLACE "\\" "\\e" data_dir_roff "${data_dir}")
string(REPLACE "-" "\\-" data_dir_roff "${data_dir_roff}")

file(MAKE_DIRECTORY "${man_dir}")
foreach(source IN LISTS SCRIVEL_PAGES)
  get_filename_component(page "${source}" NAME)
  string(REGEX REPLACE "\\.in$" "" page "${page}")
  file(READ "${source}" text)
  string(REPLACE "@SCRIVEL_DATA_DIR@" "${data_dir_roff}" text "${text}")
  set(target "${man_dir}/${page}")
  file(REMOVE "${target}" "${target}.gz")
  file(WRITE "${target}" "${text}")
  if(SCRIVEL_GZIP)
    # Debian's rule for manual pages: the best compression, and neither the
    # name nor the time in the gzip header, so the same page gives the same
    # bytes.
    execute_process(COMMAND "${SCRIVEL_GZIP}" -9nf "${target}" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "gzip ${target} failed: ${status}")
    endif()
    set(target "${target}.gz")
  endif()
  file(CHMOD "${target}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  message(STATUS "Installing: ${target}")
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${target}")
endforeach()

cmake_policy(POP)
