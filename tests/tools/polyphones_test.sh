#!/usr/bin/env bash
# The Mandarin front end keeps its accuracy on the polyphone development set: a change that
# loses more than a point, as built or scored five-fold, fails here. The figures are counts of
# sentences read right, the same on every machine.
# Arguments: the build folder, the polyphones script.
set -u
. "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
build=$1
polyphones=$2
# What the front end reached, less one point.
as_built_floor=98.32
five_fold_floor=95.56

out=$("$polyphones" "$build") || { echo "$out"; echo "FAIL: scripts/polyphones"; exit 1; }
echo "$out" | head -4
figure() { echo "$out" | sed -nE "s/^$1 ([0-9.]+)%.*/\\1/p"; }
at_least() {  # at_least NAME FLOOR
  local got
  got=$(figure "$1")
  [ -n "$got" ] && awk -v g="$got" -v f="$2" 'BEGIN { exit !(g >= f) }' || { echo "  $1 is ${got:-missing}, below $2"; return 1; }
}
ok "as built, at least $as_built_floor%" at_least polyphone_accuracy_as_built "$as_built_floor"
ok "five-fold, at least $five_fold_floor%" at_least polyphone_accuracy_five_fold "$five_fold_floor"
report "polyphone accuracy"
