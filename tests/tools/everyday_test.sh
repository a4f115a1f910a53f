#!/usr/bin/env bash
# The Mandarin front end keeps reading our everyday sentences (data/everyday/sentences.tsv):
# a change that loses more than a point of sentences read wholly right, in all or in any
# category, fails here. The figures are counts, the same on every machine.
# Arguments: the build folder, the everyday script.
set -u
. "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
build=$1
everyday=$2
# What the front end reached, less one point.
floors=(
  "everyday 95.43"
  "codes 99.00" "currency 99.00" "erhua 99.00" "everyday 99.00" "names 89.00"
  "polyphones 91.50" "ranges 99.00" "traditional 94.00" "units 99.00"
)

out=$("$everyday" "$build") || { echo "$out"; echo "FAIL: scripts/everyday"; exit 1; }
echo "$out"
# The first line is the whole set; the category lines are indented.
sentences() {  # sentences NAME WHOLE: the percentage of sentences right
  local pattern="^$1 "
  [ "$2" = category ] && pattern="^  $1 "
  echo "$out" | grep -E "$pattern" | head -1 | sed -nE 's/.* sentences +([0-9.]+)%.*/\1/p'
}
at_least() {  # at_least NAME WHOLE FLOOR
  local got
  got=$(sentences "$1" "$2")
  [ -n "$got" ] && awk -v g="$got" -v f="$3" 'BEGIN { exit !(g >= f) }' || { echo "  $1 is ${got:-missing}, below $3"; return 1; }
}
first=1
for f in "${floors[@]}"; do
  set -- $f
  if [ "$first" = 1 ]; then
    ok "all sentences, at least $2%" at_least "$1" whole "$2"
    first=0
  else
    ok "$1, at least $2%" at_least "$1" category "$2"
  fi
done
report "everyday sentences"
