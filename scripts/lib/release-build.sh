# shellcheck shell=bash
# SPDX-License-Identifier: MIT
# The Release build scripts/run makes, shared with the install test that
# installs from such a build: sourced, not run.
#
#   release_build SOURCE BUILD JOBS [CMAKE_ARG...]
#       configures BUILD from SOURCE in Release without the tests and the
#       benchmarks, and builds every default target: the programs, the icon's
#       sizes and the manual pages, all that `cmake --install` puts in place.
#       On a terminal the build's progress is one line, CMake's own
#       percentage; whatever else the build says (a warning, an error) is
#       shown as it comes. Elsewhere the build's output passes unchanged.

release_build() {
  local src="$1" build="$2" jobs="$3"
  shift 3
  cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DQELP_BUILD_BENCH=OFF "$@" >/dev/null
  if [ -t 1 ]; then
    cmake --build "$build" -j"$jobs" 2>&1 | progress_line
  else
    cmake --build "$build" -j"$jobs" 2>&1
  fi
}

# Reads a build's output: the lines that start with a percentage ("[ 42%]",
# or Ninja's "[12/80]") overwrite one another on one line; every other line
# is printed whole below it. Make's note that it gathers the dependencies
# again, on a rebuild, is not news.
progress_line() {
  local line what percent=0 shown=0 width
  width="$(tput cols 2>/dev/null || echo 80)"
  while IFS= read -r line; do
    if [[ $line =~ ^\[\ *([0-9]+)%\]\ (.*)$ ]]; then
      percent="${BASH_REMATCH[1]}" what="${BASH_REMATCH[2]}"
    elif [[ $line =~ ^\[([0-9]+)/([0-9]+)\]\ (.*)$ ]]; then
      percent=$((100 * BASH_REMATCH[1] / BASH_REMATCH[2])) what="${BASH_REMATCH[3]}"
    elif [[ $line == "Consolidate compiler generated dependencies of target "* ]]; then
      continue
    else
      ((shown)) && printf '\n'
      shown=0
      printf '%s\n' "$line"
      continue
    fi
    line="building qelp: ${percent}% ${what}"
    printf '\r\033[K%s' "${line:0:width-1}"
    shown=1
  done
  if ((shown)); then printf '\r\033[K'; fi
}
