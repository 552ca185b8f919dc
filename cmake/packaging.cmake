# The Debian package: `cpack -G DEB` in a build directory packs whatever the
# install() rules put under the prefix. Included at the end of the top
# CMakeLists.txt, once every rule is known.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qelp)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "qelp developers <qelp@invalid>")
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
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Installed files are root's and not group-writable, as dpkg expects.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# A RelWithDebInfo build would otherwise ship its debug information.
set(CPACK_STRIP_FILES ON)

include(CPack)
