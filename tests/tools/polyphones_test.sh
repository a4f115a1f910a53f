#!/usr/bin/env bash
# The Mandarin front end keeps its accuracy on the polyphone development set, scored five-fold
# (each fifth read with a dictionary that did not learn from it): a change that loses more
# than a point fails here. The figure as built only shows what the build memorised, and is not
# gated. The figures are counts of sentences read right, the same on every machine.
# Arguments: the build folder, the polyphones script.
set -u
. "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
build=$1
polyphones=$2
# What the front end reached, less one point.
five_fold_floor=96.50

out=$("$polyphones" "$build") || { echo "$out"; echo "FAIL: scripts/polyphones"; exit 1; }
echo "$out" | head -5
figure() { echo "$out" | sed -nE "s/^$1 ([0-9.]+)%.*/\\1/p"; }
at_least() {  # at_least NAME FLOOR
  local got
  got=$(figure "$1")
  [ -n "$got" ] && awk -v g="$got" -v f="$2" 'BEGIN { exit !(g >= f) }' || { echo "  $1 is ${got:-missing}, below $2"; return 1; }
}
ok "five-fold, at least $five_fold_floor%" at_least polyphone_accuracy_five_fold "$five_fold_floor"
# Text in traditional characters is read as well as the same text in simplified ones, within
# a point.
within_a_point() {
  local simplified traditional
  simplified=$(figure polyphone_accuracy_as_built)
  traditional=$(figure polyphone_accuracy_traditional_as_built)
  [ -n "$traditional" ] && awk -v s="$simplified" -v t="$traditional" 'BEGIN { exit !(t >= s - 1) }' ||
    { echo "  traditional ${traditional:-missing} against simplified $simplified"; return 1; }
}
ok "traditional within a point of simplified" within_a_point
# How a reading is compared, on a set of three: the 儿 of an erhua syllable is r5, as the set
# writes it, and a word's light syllable is compared with its character's own tone, or as said
# with --light-as-said.
set3=$(mktemp -d)
trap 'rm -rf "$set3"' EXIT
printf '%s\n' '你去哪▁儿▁了' '我的衣▁服▁' '他认▁识▁我' >"$set3/dev.sent"
printf '%s\n' r5 fu2 shi2 >"$set3/dev.lb"
scored() {  # scored EXPECTED ARGS...: the first line lexavo-polyphones prints
  local want=$1 got
  shift
  got=$("$build/bin/lexavo-polyphones" --set "$set3" "$@" | head -1)
  [ "$got" = "$want" ] || { echo "  got: $got"; return 1; }
}
ok "an erhua 儿 and light syllables are scored as the set writes them" \
  scored "polyphone_accuracy 100.00% (3 of 3 sentences)"
ok "with --light-as-said, light syllables are compared in the neutral tone" \
  scored "polyphone_accuracy 33.33% (1 of 3 sentences)" --light-as-said
report "polyphone accuracy"
