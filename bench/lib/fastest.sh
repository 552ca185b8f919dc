# SPDX-License-Identifier: MIT
# Sourced by the benchmark scripts that time whole commands against a peer.

# The fastest wall-clock time of three runs of the command, in seconds. Its
# output goes to $work/log (the caller's scratch folder), shown when it fails.
fastest() {
  local best="" start end
  for _ in 1 2 3; do
    start=$(date +%s.%N)
    if ! "$@" > "$work/log" 2>&1; then
      echo "failed: $*" >&2
      cat "$work/log" >&2
      exit 1
    fi
    end=$(date +%s.%N)
    best=$(awk -v a="$start" -v b="$end" -v best="$best" \
      'BEGIN { t = b - a; if (best == "" || t < best) best = t; printf "%.3f", best }')
  done
  echo "$best"
}
