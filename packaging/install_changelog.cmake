# Installs the package's changelog as changelog.Debian.gz in the data
# folder, run by cpack through install(CODE) of the debian component.
#
# Set by the caller:
#   SCRIVEL_CHANGELOG    the changelog in Debian's format
#   SCRIVEL_DATA_DIR     the data folder, relative to the prefix or absolute
#   SCRIVEL_GZIP         the gzip program
# and by the install script itself: CMAKE_INSTALL_PREFIX, DESTDIR.

# The install script sets no policies: this file runs under those of the
# project's minimum version.
cmake_policy(PUSH)
cmake_policy(VERSION 3.25)

if(NOT SCRIVEL_GZIP)
  message(FATAL_ERROR "gzip is needed for the package's changelog")
endif()
if(IS_ABSOLUTE "${SCRIVEL_DATA_DIR}")
  set(doc_dir "$ENV{DESTDIR}${SCRIVEL_DATA_DIR}")
else()
  set(doc_dir "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${SCRIVEL_DATA_DIR}")
endif()
set(target "${doc_dir}/changelog.Debian.gz")
file(MAKE_DIRECTORY "${doc_dir}")
# gzip -9n: Debian's rule for compressed documentation, the same bytes from
# the same text.
execute_process(COMMAND "${SCRIVEL_GZIP}" -9nc "${SCRIVEL_CHANGELOG}" OUTPUT_FILE "${target}"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip ${SCRIVEL_CHANGELOG} failed: ${status}")
endif()
file(CHMOD "${target}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
message(STATUS "Installing: ${target}")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${target}")

cmake_policy(POP)
