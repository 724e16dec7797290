#!/usr/bin/env bash
# Runs the serial link's end-to-end benchmarks, each beside its baseline in
# the same run, and prints one table: the median of RUNS runs of every figure
# and whether each goal is met. It builds nothing: build first, e.g.
#
#   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
#   cmake --build build-bench -j2
#   bench/link/run_link_benchmarks.sh build-bench 3
#
# Usage: run_link_benchmarks.sh [BUILD_DIR (build)] [RUNS (3)]
# The raw figures of every run (Google Benchmark JSON) and the programs'
# console output are kept in BUILD_DIR/bench/link/results/.
set -euo pipefail

build_dir=${1:-build}
runs=${2:-3}
bench_dir="$build_dir/bench/link"
results="$bench_dir/results"
programs=(link_receive_bench link_latency_bench link_idle_bench)
# Outer bounds per run, in seconds, behind the programs' own time-outs; a
# normal run takes about 8 (pyserial's 1 MiB takes 3-4 of them), 3 and 32
# seconds.
declare -A seconds_per_run=([link_receive_bench]=120 [link_latency_bench]=60 [link_idle_bench]=120)

if ! [[ "$runs" =~ ^[1-9][0-9]*$ ]]; then
  echo "RUNS must be a positive number, not \"$runs\"" >&2
  exit 2
fi
for program in "${programs[@]}" c_responder; do
  if [ ! -x "$bench_dir/$program" ]; then
    echo "$bench_dir/$program is missing: build it first (cmake --build $build_dir)" >&2
    exit 2
  fi
done
mkdir -p "$results"

load() { cut -d' ' -f1-3 /proc/loadavg; }

echo "Machine: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), Linux $(uname -r)"
echo "Load average (1, 5, 15 min) before: $(load)"
failed=0
for program in "${programs[@]}"; do
  bound=$((seconds_per_run[$program] * runs))
  echo "Running $program, $runs runs (at most ${bound} s)..."
  rm -f "$results/$program.json"
  if ! timeout --kill-after=10 "$bound" "$bench_dir/$program" --benchmark_repetitions="$runs" \
    --benchmark_enable_random_interleaving=true --benchmark_out="$results/$program.json" \
    --benchmark_out_format=json > "$results/$program.log" 2>&1; then
    echo "  $program failed or timed out; see $results/$program.log" >&2
    failed=1
  fi
done
echo "Load average after: $(load)"
echo

# Google Benchmark's JSON holds one object per run and aggregate objects,
# which are left aside: the medians are taken here, so that one run works
# too. It writes one "key": value per line, which is all this reads.
json_files=()
for program in "${programs[@]}"; do
  [ -s "$results/$program.json" ] && json_files+=("$results/$program.json")
done
awk -v runs="$runs" '
  function unquote(text) { gsub(/"/, "", text); return text }
  function median(key,    n, i, j, v, t) {
    n = count[key]
    if (n == 0) return ""
    for (i = 1; i <= n; i++) v[i] = value[key, i]
    for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] > v[j]; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
  }
  function total(key,    i, sum) { for (i = 1; i <= count[key]; i++) sum += value[key, i]; return sum }
  function has(key) { return count[key] > 0 }
  function fmt(x, digits) { return x == "" ? "n/a" : sprintf("%." digits "f", x) }
  function verdict(ok, known) { return known ? (ok ? "yes" : "NO") : "n/a" }
  function row(what, mine, base, goal, met) { printf "%-44s %-15s %-17s %-33s %s\n", what, mine, base, goal, met }

  function text_of(line) { sub(/^[^:]*: *"/, "", line); sub(/",?$/, "", line); return line }
  /^ *\{/ { name = ""; aggregate = 0; failed = 0; message = ""; delete pending; next }
  /^ *"name":/ { name = text_of($0); sub(/\/iterations:.*/, "", name); next }
  /^ *"run_type": "aggregate"/ { aggregate = 1; next }
  /^ *"error_occurred": true/ { failed = 1; next }
  /^ *"error_message":/ { message = text_of($0); next }
  /^ *"[A-Za-z0-9_]+": -?[0-9][0-9.eE+-]*,?$/ {
    key = $1; gsub(/[":]/, "", key)
    number = $2; sub(/,$/, "", number)
    pending[key] = number + 0
    next
  }
  /^ *\}/ {
    if (name == "" || aggregate) next
    if (failed) { errors = errors "  " name ": " message "\n"; name = ""; next }
    for (key in pending) value[name, key, ++count[name, key]] = pending[key]
    name = ""
  }
  END {
    R = "BM_Receive/"; L = "BM_ResponseLatency/"
    printf "Results: median of %d runs; each baseline measured in the same run.\n\n", runs
    row("Figure", "Trelvani", "Baseline", "Goal", "Met")
    for (t = 1; t <= 2; t++) {
      traffic = t == 1 ? "random" : "text"
      mine = median(R "trelvani_" traffic SUBSEP "MiB_per_s"); cat = median(R "cat_" traffic SUBSEP "MiB_per_s")
      row("1 receive 8 MiB " (t == 1 ? "random bytes" : "CR LF text lines") ", MiB/s", fmt(mine, 1), "cat " fmt(cat, 1),
          ">= " fmt(cat / 2, 1) " (half of cat)", verdict(mine >= cat / 2, mine != "" && cat != ""))
      cpu_mine = median(R "trelvani_" traffic SUBSEP "reader_cpu_ms"); cpu_cat = median(R "cat_" traffic SUBSEP "reader_cpu_ms")
      row("  reader CPU time (all threads), ms", fmt(cpu_mine, 0), "cat " fmt(cpu_cat, 0), "", "")
    }
    lost_mine = total(R "trelvani_random" SUBSEP "bytes_lost") + total(R "trelvani_text" SUBSEP "bytes_lost")
    wrong_mine = total(R "trelvani_random" SUBSEP "bytes_wrong") + total(R "trelvani_text" SUBSEP "bytes_wrong")
    lost_cat = total(R "cat_random" SUBSEP "bytes_lost") + total(R "cat_text" SUBSEP "bytes_lost")
    wrong_cat = total(R "cat_random" SUBSEP "bytes_wrong") + total(R "cat_text" SUBSEP "bytes_wrong")
    known = has(R "trelvani_random" SUBSEP "bytes_lost") && has(R "trelvani_text" SUBSEP "bytes_lost")
    row("1 bytes lost / wrong, all runs together", lost_mine " / " wrong_mine, "cat " lost_cat " / " wrong_cat, "0",
        verdict(lost_mine == 0 && wrong_mine == 0, known))

    # The same runs with --timestamps: what timing every monitor line costs.
    for (t = 1; t <= 2; t++) {
      traffic = t == 1 ? "random" : "text"
      timed = median(R "trelvani_timestamps_" traffic SUBSEP "MiB_per_s"); mine = median(R "trelvani_" traffic SUBSEP "MiB_per_s")
      share = timed != "" && mine != "" ? " (" fmt(100 * timed / mine, 0) " %)" : ""
      row("1 with --timestamps, " traffic ", MiB/s", fmt(timed, 1) share, "without " fmt(mine, 1), "(cost stated)", "")
    }
    lost_timed = total(R "trelvani_timestamps_random" SUBSEP "bytes_lost") + total(R "trelvani_timestamps_text" SUBSEP "bytes_lost")
    wrong_timed = total(R "trelvani_timestamps_random" SUBSEP "bytes_wrong") + total(R "trelvani_timestamps_text" SUBSEP "bytes_wrong")
    row("1 with --timestamps: bytes lost / wrong", lost_timed " / " wrong_timed, "-", "0",
        verdict(lost_timed == 0 && wrong_timed == 0, has(R "trelvani_timestamps_random" SUBSEP "bytes_lost")))

    c_median = median(L "c_responder" SUBSEP "median_us"); mine = median(L "trelvani" SUBSEP "median_us")
    row("2 PING-PONG round trip, median, us", fmt(mine, 1), "C " fmt(c_median, 1), "<= " fmt(1.5 * c_median, 1) " (1.5 x C)",
        verdict(mine <= 1.5 * c_median, mine != "" && c_median != ""))
    c_p99 = median(L "c_responder" SUBSEP "p99_us"); mine = median(L "trelvani" SUBSEP "p99_us")
    row("2 PING-PONG round trip, p99, us", fmt(mine, 1), "C " fmt(c_p99, 1), "<= " fmt(3 * c_p99, 1) " (3 x C)",
        verdict(mine <= 3 * c_p99, mine != "" && c_p99 != ""))
    for (q = 1; q <= 2; q++) {
      key = q == 1 ? "median_us" : "p99_us"
      timed = median(L "trelvani_timestamps" SUBSEP key); mine = median(L "trelvani" SUBSEP key)
      row("2 with --timestamps, " (q == 1 ? "median" : "p99") ", us", fmt(timed, 1), "without " fmt(mine, 1), "(cost stated)", "")
    }

    # Through ser2net (rfc2217://): beside the pyserial client, and the cost over the direct path.
    mine = median(R "trelvani_rfc2217_random" SUBSEP "MiB_per_s"); py = median(R "pyserial_rfc2217_random" SUBSEP "MiB_per_s")
    direct = median(R "trelvani_random" SUBSEP "MiB_per_s")
    row("4 receive random bytes via ser2net, MiB/s", fmt(mine, 1), "pyserial " fmt(py, 2), "> pyserial", verdict(mine > py, mine != "" && py != ""))
    row("  share of the direct rate", mine != "" && direct != "" ? fmt(100 * mine / direct, 0) " %" : "n/a", "direct " fmt(direct, 1), "(cost stated)", "")
    lost_mine = total(R "trelvani_rfc2217_random" SUBSEP "bytes_lost") + total(R "trelvani_rfc2217_random" SUBSEP "bytes_wrong")
    lost_py = total(R "pyserial_rfc2217_random" SUBSEP "bytes_lost") + total(R "pyserial_rfc2217_random" SUBSEP "bytes_wrong")
    row("4 bytes lost or wrong via ser2net, all runs", lost_mine, "pyserial " lost_py, "0",
        verdict(lost_mine == 0, has(R "trelvani_rfc2217_random" SUBSEP "bytes_lost")))
    for (q = 1; q <= 2; q++) {
      key = q == 1 ? "median_us" : "p99_us"
      mine = median(L "trelvani_rfc2217" SUBSEP key); py = median(L "pyserial_rfc2217" SUBSEP key)
      direct = median(L "trelvani" SUBSEP key)
      row("5 PING-PONG via ser2net, " (q == 1 ? "median" : "p99") ", us", fmt(mine, 1), "pyserial " fmt(py, 1), "< pyserial",
          verdict(mine < py, mine != "" && py != ""))
      row("  over the direct path, us", mine != "" && direct != "" ? "+" fmt(mine - direct, 1) : "n/a", "direct " fmt(direct, 1), "(cost stated)", "")
    }

    mine = median("BM_IdleWaitData/trelvani" SUBSEP "wakeups_per_s"); cat = median("BM_IdleWaitData/cat" SUBSEP "wakeups_per_s")
    row("3 silent port, WAIT DATA: wake-ups/s", fmt(mine, 1), "cat " fmt(cat, 1), "<= 10", verdict(mine <= 10, mine != ""))
    mine = median("BM_IdleWaitData/trelvani" SUBSEP "cpu_percent"); cat = median("BM_IdleWaitData/cat" SUBSEP "cpu_percent")
    row("3 silent port, WAIT DATA: CPU, % of a core", fmt(mine, 3), "cat " fmt(cat, 3), "<= 0.1", verdict(mine <= 0.1, mine != ""))
    mean_dev = median("BM_WaitTimeAccuracy" SUBSEP "mean_deviation_ms"); max_dev = median("BM_WaitTimeAccuracy" SUBSEP "max_deviation_ms")
    row("3 WAIT TIME 50 MS: mean / max deviation, ms", fmt(mean_dev, 2) " / " fmt(max_dev, 2), "-", "mean < 1 (millisecond accuracy)",
        verdict(mean_dev < 1, mean_dev != ""))
    row("  mean interval, ms", fmt(median("BM_WaitTimeAccuracy" SUBSEP "mean_interval_ms"), 2), "-", "50", "")
    row("3 during WAIT TIME 10: wake-ups/s", fmt(median("BM_IdleWaitTime" SUBSEP "wakeups_per_s"), 1), "-", "(timed: no goal)", "")
    row("3 during WAIT TIME 10: CPU, % of a core", fmt(median("BM_IdleWaitTime" SUBSEP "cpu_percent"), 3), "-", "(timed: no goal)", "")
    timed = median("BM_IdleWaitTime" SUBSEP "wakeups_per_s")
    for (p = 1; p <= 2; ++p) {
      P = p == 1 ? "pty" : "loopback"
      mine = median("BM_IdleWaitLine/" P SUBSEP "wakeups_per_s")
      row("3 during WAIT DSRON (" P "): wake-ups/s", fmt(mine, 1), "WAIT TIME " fmt(timed, 1), "<= WAIT TIME + 10",
          verdict(mine <= timed + 10, mine != "" && timed != ""))
      row("3 during WAIT DSRON (" P "): CPU, % of a core", fmt(median("BM_IdleWaitLine/" P SUBSEP "cpu_percent"), 3), "-", "(no goal)", "")
    }
    if (errors != "") printf "\nRuns that failed (left out of the medians):\n%s", errors
  }
' "${json_files[@]}" /dev/null

echo
echo "Raw figures of every run: $results/"
exit "$failed"
