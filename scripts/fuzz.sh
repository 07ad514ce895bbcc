#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer; the configuration -DVRK_FUZZ=ON in build-fuzz/)
# and runs each for a while, a few at a time. Usage:
#
#   scripts/fuzz.sh [--minutes N | --seconds N] [--parallel P] [target ...] [-- libFuzzer flags]
#
# Defaults: 10 minutes each, two at a time, every target. Each target starts
# from its seeds (fuzz/corpus/<target>/) and the inputs that once broke it
# (fuzz/regressions/<target>/; not those in its "pending" folder, which still
# break it and wait for a fix elsewhere); what it learns is kept
# in build-fuzz/corpus/<target>/ for the next run. An input that crashes a
# target or breaks one of its rules is kept in build-fuzz/findings/<target>/;
# once fixed, copy it to fuzz/regressions/<target>/ so the ordinary tests
# replay it. Exits 1 when any target found something. libFuzzer lengthens its
# inputs slowly; "-- -len_control=0" tries inputs of every length up to
# -max_len (4096 bytes unless given) from the start, which finds faults of
# depth and size sooner.
set -euo pipefail
cd "$(dirname "$0")/.."

all_targets=(imap_response letter_parser ics_reader json_record html_text smtp_reply)
seconds=600
parallel=2
targets=()
extra=()
while [ $# -gt 0 ]; do
  case "$1" in
    --minutes) seconds=$(($2 * 60)); shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --parallel) parallel=$2; shift 2 ;;
    --) shift; extra=("$@"); break ;;
    -h|--help) sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "fuzz.sh: unknown option $1" >&2; exit 2 ;;
    *)
      if [[ ! " ${all_targets[*]} " =~ " $1 " ]]; then
        echo "fuzz.sh: no target $1 (targets: ${all_targets[*]})" >&2
        exit 2
      fi
      targets+=("$1"); shift ;;
  esac
done
[ ${#targets[@]} -gt 0 ] || targets=("${all_targets[@]}")

build=build-fuzz
cmake -S . -B "$build" -G Ninja -DVRK_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target "${targets[@]/#/fuzz_}"

# A leak or a report of either sanitizer ends the run with the input kept.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:symbolize=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

run_target() {
  local target=$1
  local corpus="$build/corpus/$target" findings="$build/findings/$target" log="$build/logs/$target.log"
  mkdir -p "$corpus" "$findings" "$(dirname "$log")"
  local seeds=(fuzz/corpus/"$target")
  [ -d fuzz/regressions/"$target" ] && seeds+=(fuzz/regressions/"$target")
  local start=$SECONDS rc=0
  # -timeout: one input taking this many seconds is a finding (a hang), not a slow run.
  "$build/fuzz/fuzz_$target" "$corpus" "${seeds[@]}" \
    -dict="fuzz/dict/$target.dict" -max_total_time="$seconds" -timeout=10 \
    -artifact_prefix="$findings/" -print_final_stats=1 "${extra[@]}" >"$log" 2>&1 || rc=1
  echo "$rc $((SECONDS - start))" >"$log.rc"
}

# Runs the targets, at most $parallel at once.
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
  echo "fuzzing $target for ${seconds} s"
  rm -f "$build/logs/$target.log.rc"
  run_target "$target" &
done
wait

final_stat() { sed -n "s/^stat::$1: *//p" "$2" | tail -1; }

found=0
printf '\n%-15s %8s %12s %9s %8s  %s\n' target seconds execs execs/s corpus findings
for target in "${targets[@]}"; do
  log="$build/logs/$target.log"
  execs=$(final_stat number_of_executed_units "$log")
  rate=$(final_stat average_exec_per_sec "$log")
  read -r rc ran <"$log.rc" || rc=1
  corpus=$(find "$build/corpus/$target" -type f | wc -l)
  kept=$(find "$build/findings/$target" -type f | wc -l)
  verdict="none"
  if [ "$rc" != 0 ]; then
    found=1
    verdict="FOUND (see $log; inputs in $build/findings/$target/)"
  elif [ "$kept" -gt 0 ]; then
    verdict="none now; $kept kept from earlier runs in $build/findings/$target/"
  fi
  printf '%-15s %8s %12s %9s %8s  %s\n' "$target" "${ran:-?}" "${execs:-?}" "${rate:-?}" "$corpus" "$verdict"
done
if [ "$found" != 0 ]; then
  for target in "${targets[@]}"; do
    read -r rc _ <"$build/logs/$target.log.rc" || rc=1
    [ "$rc" = 0 ] && continue
    echo "---- $target"
    grep -E "ERROR|rule broken|SUMMARY|Test unit written" "$build/logs/$target.log" | head -20 || true
  done
fi
exit "$found"
