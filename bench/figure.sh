# Sourced by the benchmarks written in shell: quor_figure NAME BUILD MEASURED PEER UNIT ROUNDS [GOAL]
# prints the figure's machine-readable line (bench/figure.py describes the form).
quor_figure() {
  awk -v n="$1" -v b="$2" -v m="$3" -v p="$4" -v u="$5" -v r="$6" -v g="${7:-}" 'BEGIN {
    ratio = p > 0 ? m / p : 1e308
    if (g == "") verdict = "goal - info"
    else verdict = sprintf("goal %.3g %s", g, ratio <= g + 0 ? "met" : "missed")
    printf "figure: %s ratio %.3f %s build=%s median=%.6g,%.6g unit=%s rounds=%d\n", n, ratio, verdict, b, m, p, u, r
  }'
}
