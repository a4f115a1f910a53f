# Sourced by the shell tests: named checks, counted as they pass or fail.
#   ok NAME COMMAND...   runs COMMAND; its status passes or fails the check NAME
#   report [TITLE]       prints the counts; its status fails when any check failed
passed=0
failed=0
ok() {
  local name=$1; shift
  if "$@"; then passed=$((passed + 1)); else echo "FAIL: $name"; failed=$((failed + 1)); fi
}
report() {
  echo "${1:+$1: }$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}
# The programs' messages in English, whatever the locale of the person running the tests; a
# check that wants another language sets LANG for its own command.
unset LC_ALL LC_MESSAGES
export LANG=C.UTF-8
