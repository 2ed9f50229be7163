#!/usr/bin/env bash
# Builds every fuzz target (fuzz/fuzz_*.cpp, in build-sanitize/) and runs
# each for SECONDS (default 60) on its seed corpus fuzz/corpus/<what>. New
# inputs the fuzzer finds go to build-sanitize/fuzz-corpus/<what>, never
# into the source tree; a crash, leak, time-out or sanitizer report leaves
# its input in build-sanitize/fuzz-artifacts/ and makes the exit status
# non-zero. Prints the executions per second of each target.
set -euo pipefail
source "$(dirname "$0")/checked_build.sh"

seconds="${1:-60}"
mg_checked_build fuzz_all

work="$MG_CHECKED_BUILD/fuzz-corpus"
artifacts="$MG_CHECKED_BUILD/fuzz-artifacts"
mkdir -p "$work" "$artifacts"
failed=()
summary=()
for bin in "$MG_CHECKED_BUILD"/fuzz/fuzz_*; do
  [ -x "$bin" ] || continue
  name="$(basename "$bin")"
  what="${name#fuzz_}"
  mkdir -p "$work/$what"
  log="$artifacts/$name.log"
  echo "== $name: ${seconds}s"
  # -timeout: one input that takes over 10 s is a hang; -rss_limit_mb:
  # memory beyond 2 GB is a finding too.
  if "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$artifacts/$what-" "$work/$what" "$MG_TOP/fuzz/corpus/$what" \
       >"$log" 2>&1; then
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
    rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)"
    summary+=("$(printf '%-28s %10s runs %8s exec/s' "$name" "${runs:-?}" "${rate:-?}")")
  else
    failed+=("$name")
    summary+=("$(printf '%-28s FAILED (see %s)' "$name" "$log")")
    tail -40 "$log"
  fi
done

echo
printf '%s\n' "${summary[@]}"
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: findings in ${failed[*]}" >&2
  exit 1
fi
