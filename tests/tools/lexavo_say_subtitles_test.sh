#!/usr/bin/env bash
# Subtitles written beside the audio: each cue starts where its speech starts in the audio as
# a player decodes it (measured by silence detection, at every rate and in every format),
# real parsers read the files, the text is the user's own, and the subtitle file follows the
# audio file's rules (both or neither, Ctrl+C drops both).
# Arguments: the lexavo-say program, lexavo-measure-audio.
set -u
say=$(realpath "$1")
measure=$(realpath "$2")
work=$(mktemp -d /tmp/lexavo-subtitles-test-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
passed=0 failed=0
pass() { passed=$((passed + 1)); }
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }
temporaries() { find "$@" -maxdepth 1 -name '.*.lexavo-part' 2>/dev/null; }

# A cue starts within this of the speech onset that follows a pause.
tolerance=0.050
zh="今天天气很好，我们去公园散步。虽然早上下了一场大雨，但是下午我们还是按原计划出发了。你知道吗？长江是中国最长的河流。"
en="The quick brown fox jumps over the lazy dog. Speech synthesis turns written text into sound, and subtitles follow it. Is this timed well? Yes, it is."
mixed="我今天用GitHub写代码。The build passed on the first try. 然后我们去吃饭，好吗？OK, let us go home."

# cue_starts FILE: "seconds<TAB>text" for each cue of a SubRip or WebVTT file.
cue_starts() {
  awk -F' --> ' '/ --> / { split($1, t, /[:,.]/); s = t[1] * 3600 + t[2] * 60 + t[3] + t[4] / 1000; getline text; printf "%.3f\t%s\n", s, text }' "$1"
}

# cue_errors AUDIO.wav SUBTITLES GAP: for each cue that follows a pause (the first, and each
# one after a cue ending in a mark), the distance in seconds from its start to the nearest
# speech onset after GAP seconds of quiet.
cue_errors() {
  "$measure" --onsets "$3" "$1" >onsets.txt || return 1
  cue_starts "$2" | awk -F'\t' '
    NR == FNR { onset[++n] = $1; next }
    {
      if (FNR == 1 || previous ~ /[，。！？、；：,.!?;:]$/) {
        best = 1e9
        for (i = 1; i <= n; i++) { d = onset[i] - $1; if (d < 0) d = -d; if (d < best) best = d }
        printf "%.3f\t%s\n", best, $2
      }
      previous = $2
    }' onsets.txt -
}

# summary LABEL ERRORS...: the median and the worst in milliseconds.
summary() {
  local label=$1
  shift
  printf '%s\n' "$@" | sort -n | awk -v label="$label" '{ e[NR] = $1 } END {
    m = (NR % 2) ? e[(NR + 1) / 2] : (e[NR / 2] + e[NR / 2 + 1]) / 2
    printf "%s: cue start to speech onset, median %.0f ms, worst %.0f ms, %d cues\n", label, m * 1000, e[NR] * 1000, NR }'
}

# 1. Timing: each cue after a pause starts at that pause's end, for each text and rate. The
# pauses are shorter at faster rates, and so is the gap the onset detector waits for.
for rate in -10 0 10; do
  gap=0.08
  [ "$rate" -gt 0 ] && gap=0.01
  errors=()
  for name in zh en mixed; do
    "$say" -r "$rate" -w "$name.wav" --subtitles "$name.srt" "${!name}" || { fail "rate $rate $name: not written"; continue; }
    while IFS=$'\t' read -r error text; do
      errors+=("$error")
      if awk -v e="$error" -v t="$tolerance" 'BEGIN { exit !(e > t) }'; then
        fail "rate $rate $name: the cue \"$text\" starts $error s from the speech"
      fi
    done < <(cue_errors "$name.wav" "$name.srt" "$gap")
  done
  if [ "${#errors[@]}" -ge 6 ]; then pass; else fail "rate $rate: only ${#errors[@]} cues measured"; fi
  summary "rate $rate" "${errors[@]}"
done

# A long text is shared among engines (-j 3): its parts' words are moved to their places in
# the audio, and the cues with them.
shared=$(for _ in 1 2 3 4 5 6 7 8; do printf '%s%s' "$zh" "$mixed"; done)
errors=()
if "$say" -j 3 -w shared.wav --subtitles shared.srt "$shared"; then
  while IFS=$'\t' read -r error text; do
    errors+=("$error")
    awk -v e="$error" -v t="$tolerance" 'BEGIN { exit !(e > t) }' && fail "shared: the cue \"$text\" starts $error s from the speech"
  done < <(cue_errors shared.wav shared.srt 0.08)
  [ "${#errors[@]}" -ge 50 ] && pass || fail "shared: only ${#errors[@]} cues measured"
  summary "rate 0, three engines" "${errors[@]}"
else
  fail "shared: not written"
fi

# 2. Every format: the audio as ffmpeg decodes it (Opus resampled to 48 kHz, MP3 and Opus
# with their encoders' delay taken off) is timed as the subtitles say.
for ext in wav flac ogg opus mp3; do
  "$say" -w "audio.$ext" --subtitles "audio.vtt" "$mixed" || { fail "$ext: not written"; continue; }
  ffmpeg -v error -y -i "audio.$ext" -ac 1 -c:a pcm_s16le decoded.wav || { fail "$ext: ffmpeg cannot decode it"; continue; }
  errors=()
  bad=0
  while IFS=$'\t' read -r error text; do
    errors+=("$error")
    awk -v e="$error" -v t="$tolerance" 'BEGIN { exit !(e > t) }' && { fail "$ext: the cue \"$text\" starts $error s from the speech"; bad=1; }
  done < <(cue_errors decoded.wav audio.vtt 0.08)
  [ "$bad" -eq 0 ] && [ "${#errors[@]}" -ge 3 ] && pass
  summary "$ext" "${errors[@]}"
done

# 3. Real parsers: ffprobe reads every cue of the SubRip and WebVTT files, at the times they
# say; a small LRC reader finds a line a cue, word times in order and the words' text.
for file in zh.srt audio.vtt; do
  format=$(ffprobe -v error -show_entries stream=codec_name -of csv=p=0 "$file")
  probed=$(ffprobe -v error -show_entries packet=pts_time -of csv=p=0 "$file" | awk '{ printf "%.3f\n", $1 }')
  ours=$(cue_starts "$file" | cut -f1)
  if [ -n "$probed" ] && [ "$probed" = "$ours" ]; then pass; else fail "$file ($format): ffprobe reads other cues: $probed"; fi
done
[ "$(ffprobe -v error -show_entries stream=codec_name -of csv=p=0 zh.srt)" = subrip ] && pass || fail "zh.srt is not SubRip to ffprobe"
[ "$(ffprobe -v error -show_entries stream=codec_name -of csv=p=0 audio.vtt)" = webvtt ] && pass || fail "audio.vtt is not WebVTT to ffprobe"
"$say" -r 0 -w song.wav --subtitles song.lrc "$mixed"
"$say" -r 0 -w song2.wav --subtitles song.srt "$mixed"
lrc=$(awk '
  function seconds(tag) { split(tag, t, /[:.]/); return t[1] * 60 + t[2] + t[3] / 100 }
  !/^\[[0-9][0-9]+:[0-9][0-9]\.[0-9][0-9]\]/ { print "bad line: " $0; bad = 1; next }
  {
    line = seconds(substr($0, 2, index($0, "]") - 2))
    if (line < last) { print "lines out of order"; bad = 1 }
    last = line; text = ""; rest = substr($0, index($0, "]") + 1); previous = -1
    while (match(rest, /<[0-9]+:[0-9][0-9]\.[0-9][0-9]>/)) {
      text = text substr(rest, 1, RSTART - 1)
      word = seconds(substr(rest, RSTART + 1, RLENGTH - 2))
      if (previous < 0 && word != line) { print "the first word is not at the line time"; bad = 1 }
      if (word < previous) { print "word times out of order"; bad = 1 }
      previous = word; rest = substr(rest, RSTART + RLENGTH)
    }
    if (rest != "") { print "no time after the last word"; bad = 1 }
    print text
  }
  END { exit bad }' song.lrc)
if [ $? -eq 0 ] && [ "$lrc" = "$(cue_starts song.srt | cut -f2)" ]; then pass; else fail "song.lrc: $lrc"; fi
[ "$(grep -c '<' song.lrc)" -ge 4 ] && pass || fail "song.lrc has no word times"

# 4. The text shown is the user's: numbers as written, not as read.
"$say" -w date.wav --subtitles date.srt "2024年3月5日，价格是12.5元。"
grep -qx '2024年3月5日，价格是12.5元。' date.srt && pass || fail "date.srt: $(cat date.srt)"
# A word read as a pronunciation list says is shown as written, and timed as one word.
printf '曾国藩\tzeng1 guo2 fan1\nGitHub\tGit Hub\n' >names.txt
"$say" --pronunciations names.txt -w names.wav --subtitles names.lrc "曾国藩用GitHub。"
grep -q '^\[00:00\.[0-9][0-9]\]<00:00\.[0-9][0-9]>曾国藩<[0-9:.]*>用<[0-9:.]*>GitHub。<[0-9:.]*>$' names.lrc && pass || fail "names.lrc: $(cat names.lrc)"

# 5. Both files or neither.
printf 'old audio' >both.wav
printf 'old subtitles' >both.srt
"$say" -w both.wav --subtitles missing/both.srt "你好。" 2>err.txt
status=$?
if [ "$status" -eq 1 ] && [ "$(cat both.wav)" = "old audio" ] && grep -q 'both.wav and missing/both.srt were not written' err.txt; then
  pass
else
  fail "subtitles that cannot be written: status $status, $(cat err.txt)"
fi
"$say" -w both.wav --subtitles both.wav "你好。" 2>err.txt
[ $? -eq 1 ] && [ "$(cat both.wav)" = "old audio" ] && pass || fail "the same name for both: $(cat err.txt)"
"$say" -w both.wav --subtitles both.txt "你好。" 2>err.txt
[ $? -eq 1 ] && grep -q 'must end in one of srt, vtt, lrc' err.txt && pass || fail "an unknown subtitle format: $(cat err.txt)"
# Ctrl+C once the render is under way: a script's background job starts with SIGINT
# ignored, a terminal's foreground job does not, so the default is given back.
long=$(for _ in $(seq 300); do printf %s "$zh"; done)
env --default-signal=INT "$say" -j 1 -w both.wav --subtitles both.srt "$long" 2>err.txt &
pid=$!
for _ in $(seq 1000); do [ -n "$(temporaries . -name '.both.wav.*')" ] && break; sleep 0.01; done
sleep 0.2
kill -INT "$pid"
wait "$pid"
status=$?
if [ "$status" -eq 130 ] && [ "$(cat both.wav)" = "old audio" ] && [ "$(cat both.srt)" = "old subtitles" ] &&
   [ -z "$(temporaries .)" ] && grep -q 'both.wav and both.srt were not written' err.txt; then
  pass
else
  fail "Ctrl+C: status $status, $(cat err.txt), $(temporaries .)"
fi
"$say" -w both.wav --subtitles both.srt "你好。" && [ "$(head -c 4 both.wav)" = RIFF ] && grep -q '你好。' both.srt && pass ||
  fail "both replaced"

# 6. A batch: subtitles beside each audio file, in the format asked for.
mkdir in
printf '第一章。' >in/one.txt
printf 'Chapter two.' >in/two.txt
"$say" -f in -o out --format opus --subtitles vtt -q
if [ -f out/one.opus ] && [ -f out/two.opus ] && grep -q '第一章。' out/one.vtt && grep -q 'Chapter two.' out/two.vtt &&
   [ "$(ffprobe -v error -show_entries stream=codec_name -of csv=p=0 out/two.vtt)" = webvtt ]; then
  pass
else
  fail "batch: $(ls out)"
fi
"$say" -f in -o out2 --subtitles out.srt 2>err.txt
[ $? -eq 1 ] && grep -q "format must be one of srt, vtt, lrc" err.txt && pass || fail "batch format: $(cat err.txt)"

# 7. A long stretch without marks takes short breaths between phrases: no more than 20
# syllables' time between pauses of 80 ms, and each cue starts where one ends.
stretch=随着人工智能技术的快速发展越来越多的企业开始把大语言模型应用到客户服务和内容创作等领域之中\
我们昨天下午在学校门口的小商店里买了很多便宜又好吃的水果和蔬菜然后高高兴兴地回家了\
因为今天是星期天所以大家都有时间一起在家里吃一顿丰盛的晚饭
if "$say" -w stretch.wav --subtitles stretch.srt "$stretch"; then
  syllables=$("$say" --pinyin "$stretch" | tr ' ' '\n' | grep -c '[0-9]r\?$')
  seconds=$("$measure" stretch.wav | awk '{ print $2 }')
  "$measure" --onsets 0.08 stretch.wav >onsets.txt
  longest=$(awk -v end="$seconds" '{ if ($1 - last > worst) worst = $1 - last; last = $1 }
    END { if (end - last > worst) worst = end - last; print worst }' onsets.txt)
  allowed=$(awk -v s="$seconds" -v n="$syllables" 'BEGIN { print 20 * s / n }')
  echo "a stretch of $syllables syllables in $seconds s: $(($(wc -l <onsets.txt) - 1)) pauses of 80 ms, the longest run $longest s (20 syllables: $allowed s)"
  awk -v a="$longest" -v b="$allowed" 'BEGIN { exit !(a <= b) }' && pass || fail "a stretch runs $longest s without a pause"
  late=$(cue_starts stretch.srt | awk -F'\t' 'NR == FNR { onset[++n] = $1; next }
    { best = 1e9; for (i = 1; i <= n; i++) { d = onset[i] - $1; if (d < 0) d = -d; if (d < best) best = d }
      if (best > 0.05) print $2 }' onsets.txt -)
  [ -z "$late" ] && [ "$(grep -c ' --> ' stretch.srt)" -ge 4 ] && pass || fail "cues not at the pauses: $late"
else
  fail "stretch: not written"
fi

echo "subtitles: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
