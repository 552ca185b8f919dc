# SPDX-License-Identifier: MIT
# The Debian package: `cpack -G DEB` in a build directory packs whatever the
# install() rules put under the prefix. Included at the end of the top
# CMakeLists.txt, once every rule is known.

# Who makes the package: its Maintainer field and the changelog's signature.
# A packager sets their own (-DQELP_PACKAGE_MAINTAINER="Name <address>"); the
# first configure takes DEBFULLNAME and DEBEMAIL from the environment when
# they are set, as Debian's own tools do.
if(NOT "$ENV{DEBEMAIL}" STREQUAL "" AND NOT "$ENV{DEBFULLNAME}" STREQUAL "")
  set(maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
else()
  set(maintainer "The qelp developers <qelp@users.noreply.github.com>")
endif()
set(QELP_PACKAGE_MAINTAINER "${maintainer}" CACHE STRING
    "The Debian package's maintainer, as Name <address>")
if(NOT QELP_PACKAGE_MAINTAINER MATCHES "^[^<>]+ <[^<>@ ]+@[^<>@ ]+\\.[^<>@ ]+>$")
  message(FATAL_ERROR "QELP_PACKAGE_MAINTAINER is \"${QELP_PACKAGE_MAINTAINER}\": "
                      "give a name and a mail address, as Name <user@host.domain>")
endif()

# A date (YYYY-MM-DD) as a Debian changelog writes it (RFC 2822), at midnight UTC.
function(qelp_changelog_date out date)
  if(NOT date MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
    message(FATAL_ERROR "not a date: ${date}")
  endif()
  set(year ${CMAKE_MATCH_1})
  set(mday ${CMAKE_MATCH_3})
  # Without their leading zeros, which math() would not take as decimal.
  math(EXPR y "${year}")
  math(EXPR m "1${CMAKE_MATCH_2} - 100")
  math(EXPR d "1${mday} - 100")
  # The day of the week by Sakamoto's method, 0 for Sunday.
  set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  math(EXPR index "${m} - 1")
  list(GET offsets ${index} offset)
  if(m LESS 3)
    math(EXPR y "${y} - 1")
  endif()
  math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${d}) % 7")
  set(days Sun Mon Tue Wed Thu Fri Sat)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET days ${weekday} day)
  list(GET months ${index} month)
  set(${out} "${day}, ${mday} ${month} ${year} 00:00:00 +0000" PARENT_SCOPE)
endfunction()

# The copyright file in Debian's machine-readable format and the changelog,
# gzip -9n (no name or time in the header), where Debian keeps a package's
# documents. Made when CMake runs, so that they need no build target.
find_program(QELP_GZIP gzip REQUIRED)
qelp_changelog_date(QELP_CHANGELOG_DATE ${QELP_RELEASE_DATE})
set(debian_docs ${PROJECT_BINARY_DIR}/debian)
configure_file(${PROJECT_SOURCE_DIR}/data/debian/changelog.in ${debian_docs}/changelog @ONLY)
file(STRINGS ${debian_docs}/changelog top LIMIT_COUNT 1)
if(NOT top MATCHES "^qelp \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "data/debian/changelog.in starts with \"${top}\": "
                      "add an entry for version ${PROJECT_VERSION} at its top")
endif()
execute_process(COMMAND ${QELP_GZIP} -9n -c ${debian_docs}/changelog
                OUTPUT_FILE ${debian_docs}/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${PROJECT_SOURCE_DIR}/data/debian/copyright ${debian_docs}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qelp)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${QELP_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small, fast desktop sound tool")
# CPack indents each line by one space in the control file and turns the
# empty line into the " ." that separates paragraphs there.
set(CPACK_PACKAGE_DESCRIPTION
    "qelp holds one mono sound in memory as 32-bit floats, loads it from raw
float files or from mono float CAF and AIFF-C files, and transforms it:
cubic-spline resampling, amplitude and single-sideband modulation,
envelope-following phase modulation and even-harmonic distortion, with one
level of revert. It plays the sound through the default audio output with a
level meter, starts and stops playback on a MIDI Note On, and saves CAF or
AIFF-C.

qelp-batch runs the same engine from the command line.")

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies are read off the shared libraries the binaries link
# (dpkg-shlibdeps, from dpkg-dev), so they follow the release it is built on.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window loads its platform plugin (xcb, wayland) when it starts, and no
# library it links names the package that holds them. CPack adds the ones
# dpkg-shlibdeps finds after these.
if(TARGET qelp)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-qpa-plugins)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Installed files are root's and not group-writable, as dpkg expects.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# A RelWithDebInfo build would otherwise ship its debug information.
set(CPACK_STRIP_FILES ON)

include(CPack)
