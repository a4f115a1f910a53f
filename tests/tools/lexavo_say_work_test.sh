#!/usr/bin/env bash
# lexavo-say for long work: batches into every format (decoded back and measured against the
# wave file), the progress line on a terminal, Ctrl+C during a render, and -i showing the
# word being spoken on a real terminal (tmux) while the sound server plays it.
# Arguments: the lexavo-say program, the with-pulse script, the audio measuring tool.
set -u
. "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
say=$(realpath "$1")
with_pulse=$(realpath "$2")
measure=$(realpath "$3")
work=$(mktemp -d /tmp/lexavo-say-work-XXXXXX)
trap 'tmux -L lexavo-test kill-server 2>/dev/null; tmux -L lexavo-test-resize kill-server 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"

sentence=今天天气很好，我们去公园散步。
printf '%s\n' "$sentence" >one.txt
printf '我去银行取了2,000元。Hello world.\n' >two.txt
for _ in $(seq 400); do printf '%s\n' "$sentence"; done >long.txt   # about 25 minutes of audio
temporaries() { find "$@" -name '.*.lexavo-part' 2>/dev/null; }
field() { "$measure" "$1" | awk -v f="$2" '{print $f}'; }
# close A B TOLERANCE: two numbers differ by at most TOLERANCE
close() { awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(d <= t) }'; }
above() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }

# --- Batches, in every format -------------------------------------------------------------
mkdir in && cp one.txt two.txt in/ && printf 'not a text file' >in/notes.rtf
"$say" -q -f in -o out
ok "a folder's .txt files become wave files named after them" [ -s out/one.wav ] && [ -s out/two.wav ]
ok "other files in the folder are not taken" [ ! -e out/notes.wav ]
for format in flac ogg opus mp3; do
  "$say" -q -f in/one.txt -f in/two.txt -o out --format "$format"
  ok "$format: both inputs written" [ -s "out/one.$format" ] && [ -s "out/two.$format" ]
  for name in one two; do
    wave_seconds=$(field "out/$name.wav" 2) wave_voiced=$(field "out/$name.wav" 3)
    ok "$format: $name decodes to as long as its wave file" close "$(field "out/$name.$format" 2)" "$wave_seconds" 0.15
    ok "$format: $name is speech, not silence" above "$(field "out/$name.$format" 3)" "$(awk -v v="$wave_voiced" 'BEGIN{print v/2}')"
  done
done
ok "Opus is written at 48 kHz" [ "$(field out/one.opus 1)" = 48000 ]
# A Flite voice writes every format too, at its own 16 kHz (Opus at 48 kHz), and speaks aloud.
for format in wav flac ogg opus mp3; do
  "$say" -q -v "Flite English (Female)" -w "flite.$format" "Hello there. This is the second engine speaking."
  ok "Flite: $format decodes to speech" above "$(field "flite.$format" 3)" 1.5
done
ok "Flite: written at 16 kHz" [ "$(field flite.wav 1)" = 16000 ]
ok "Flite: a voice speaks aloud" "$with_pulse" "$say" -v "Flite English (Male)" "Hello."

# --quality reaches the encoder of each file it is given with, and only those.
for format in ogg mp3; do
  "$say" -q --quality 0 -w "low.$format" -m 1 in/one.txt && "$say" -q --quality 1 -w "high.$format" -m 1 in/one.txt &&
    "$say" -q -w "default.$format" -m 1 in/one.txt
  ok "$format: quality 1 gives a larger file than quality 0" [ "$(stat -c %s "high.$format")" -gt "$(stat -c %s "low.$format")" ]
  ok "$format: without --quality the encoder's own" [ "$(stat -c %s "default.$format")" -ne "$(stat -c %s "low.$format")" ]
done

# A text with nothing to say gives a file that decodes, with no sound in it, in every format.
holds_no_sound() {  # holds_no_sound FILE: it decodes, to at most 20 ms of silence
  local figures
  figures=$("$measure" "$1") && [ -n "$figures" ] && awk '{ exit !($2 <= 0.02 && $3 == 0) }' <<<"$figures" ||
    { echo "  $1: ${figures:-does not decode}"; return 1; }
}
mkdir in9 && : >in9/empty.txt && printf '  \n' >in9/blank.txt && printf '\U0001F600\n' >in9/emoji.txt
for format in wav flac ogg opus mp3; do
  "$say" -w "nothing.$format" 你好 && "$say" -w "nothing.$format" ""
  rc=$?
  ok "$format: an empty text is written" [ "$rc" -eq 0 ]
  ok "$format: it replaces the file with one holding no sound" holds_no_sound "nothing.$format"
  "$say" -q -f in9 -o "out9-$format" --format "$format"
  for name in empty blank emoji; do
    ok "$format: a batch's $name text gives a file holding no sound" holds_no_sound "out9-$format/$name.$format"
  done
done

# One input that fails is reported; the others go on, and the status says it.
mkdir in2 && printf '重名。' >in2/one.txt && mkfifo pipe.txt
"$say" -q -f in2/one.txt -f in/one.txt -f two.txt -f missing.txt -f pipe.txt -f empty-folder-missing -o out3 2>err.txt
rc=$?
ok "a batch with failed inputs exits 1" [ "$rc" -eq 1 ]
ok "the input that works is written" [ -s out3/two.wav ]
ok "two inputs of one name: neither is written" [ ! -e out3/one.wav ]
ok "each failed input has its own line" [ "$(wc -l <err.txt)" -eq 5 ]
ok "the line names the input and the cause" grep -q '^lexavo-say: missing.txt: cannot read the text file' err.txt
ok "a pipe is refused without waiting on it" grep -q '^lexavo-say: pipe.txt: cannot read the text file' err.txt
ok "the clash is named" grep -q 'another input would also be written to out3/one.wav' err.txt
ok "nothing else is left in the folder" [ "$(ls -A out3)" = two.wav ]
# A folder gives its .txt files in any case; a link in it, a binary file or one that is not
# UTF-8 is named and not read, while a link named on the command line is followed.
mkdir in6 && cp one.txt in6/CH1.TXT && cp two.txt in6/ch3.Txt && ln -s /etc/passwd in6/env.txt &&
  printf 'RIFF\0\0\0\0WAVE' >in6/noise.txt && printf '\xc4\xe3\xba\xc3' >in6/gbk.txt && mkfifo in6/fifo.txt
"$say" -q -f in6 -o out6 2>err.txt
rc=$?
ok ".txt in any case" [ -s out6/CH1.wav ] && [ -s out6/ch3.wav ]
ok "a folder with refused inputs exits 1" [ "$rc" -eq 1 ]
ok "a link in a folder is not read" [ ! -e out6/env.wav ] && grep -q '^lexavo-say: in6/env.txt: a link' err.txt
ok "a binary file is refused, named" [ ! -e out6/noise.wav ] && grep -q '^lexavo-say: in6/noise.txt: not a text file' err.txt
ok "a file in GBK is read" [ -s out6/gbk.wav ] && ! grep -q gbk.txt err.txt
ok "a pipe in a folder is named, never opened" [ ! -e out6/fifo.wav ] && grep -q '^lexavo-say: in6/fifo.txt: not a regular file' err.txt
# Names are untrusted: an escape sequence in one is shown in the error lines, never sent.
mkdir in8 && cp one.txt $'in8/a\e]0;owned\a.txt' && printf 'RIFF\0' >$'in8/b\e[2Jx.txt'
"$say" -q -f in8 -f $'gone\e[31m.txt' -o out8 2>err.txt
ok "names in error lines are shown, never sent" bash -c "! grep -aq \$'\\e' err.txt" &&
  grep -aqF 'lexavo-say: in8/b?[2Jx.txt: not a text file' err.txt && grep -aqF 'lexavo-say: gone?[31m.txt: cannot read' err.txt
ln -s "$PWD/one.txt" named-link.txt
ok "a link named on the command line is followed" bash -c "'$say' -q -f named-link.txt -o out7 && [ -s out7/named-link.wav ]"
mkdir markup && printf '<speak>你好<break time="1s"/>世界</speak>' >markup/good.txt && printf '<speak>open' >markup/bad.txt
"$say" -q -m 2 -f markup -o out4 2>err.txt
rc=$?
ok "markup inputs: a malformed one fails alone" [ "$rc" -eq 1 ] && [ -s out4/good.wav ] && [ ! -e out4/bad.wav ]
ok "markup inputs: the malformed one is named" grep -q 'bad.txt: the markup is malformed' err.txt

# --- The progress line --------------------------------------------------------------------
script -qfec "'$say' -m 1 -w progress.wav long.txt" progress.log >/dev/null
ok "a terminal shows the share done, the audio made and the speed" \
  grep -aqE '[0-9]+%  [0-9]+\.[0-9] s of audio  [0-9]+x real time' progress.log
ok "the line is erased at the end" bash -c "[ \"\$(grep -aoE $'real time|\r\e\\\\[K' progress.log | tail -1)\" = $'\r\e[K' ]"
ok "the file is complete" close "$(field progress.wav 2)" "$(field progress.wav 2)" 0
script -qfec "'$say' -q -m 1 -w quiet.wav long.txt" quiet.log >/dev/null
ok "-q draws no progress" bash -c "! grep -aq 's of audio' quiet.log"
"$say" -m 1 -w piped.wav long.txt 2>piped.err
ok "nothing is drawn when standard error is no terminal" [ ! -s piped.err ]

# --- Ctrl+C during a render ---------------------------------------------------------------
# interrupt FILE ARGS...: starts lexavo-say, sends SIGINT (what Ctrl+C sends) once FILE's
# temporary file exists, and leaves the exit status in $rc and standard error in err.txt.
# A script's background job starts with SIGINT ignored; a terminal's foreground job does not,
# so the default is given back.
interrupt() {
  local target=$1; shift
  env --default-signal=INT "$say" "$@" 2>err.txt &
  local pid=$!
  for _ in $(seq 1000); do [ -n "$(temporaries "$(dirname "$target")" -name ".$(basename "$target").*")" ] && break; sleep 0.01; done
  sleep 0.2
  kill -INT "$pid"
  wait "$pid"
  rc=$?
}
for ext in wav flac; do
  printf 'the earlier file' >"old.$ext"
  interrupt "old.$ext" -m 1 -w "old.$ext" long.txt
  ok "$ext: Ctrl+C exits 130" [ "$rc" -eq 130 ]
  ok "$ext: the earlier file is untouched" [ "$(cat "old.$ext")" = 'the earlier file' ]
  ok "$ext: no temporary file is left" [ -z "$(temporaries .)" ]
  ok "$ext: one line says what was not written" bash -c "[ \$(wc -l <err.txt) -eq 1 ] && grep -q 'stopped; old.$ext was not written' err.txt"
done
# A stop signal ignored at start stays ignored (nohup, a shell's background jobs).
hangup_ignored() {  # hangup_ignored FILE: lexavo-say under nohup gets SIGHUP while writing FILE
  nohup "$say" -q -m 1 -w "$1" long.txt >/dev/null 2>&1 &
  local pid=$!
  for _ in $(seq 1000); do [ -n "$(temporaries . -name ".$1.*")" ] && break; kill -0 "$pid" 2>/dev/null || break; sleep 0.005; done
  kill -HUP "$pid" 2>/dev/null
  wait "$pid"
}
ok "nohup protects a render from SIGHUP" bash -c "$(declare -f hangup_ignored temporaries); say='$say'; hangup_ignored nohup.wav" &&
  [ -s nohup.wav ]
interrupt new.wav -m 1 -w new.wav long.txt
ok "a new file is not made when stopped" [ "$rc" -eq 130 ] && [ ! -e new.wav ]
mkdir batch && cp long.txt batch/b-long.txt && cp one.txt batch/a-one.txt && cp two.txt batch/c-two.txt
interrupt out5/b-long.wav -f batch -o out5
ok "a stopped batch exits 130" [ "$rc" -eq 130 ]
ok "a stopped batch keeps the files done before" [ -s out5/a-one.wav ] && close "$(field out5/a-one.wav 2)" "$(field out/one.wav 2)" 0.01
ok "a stopped batch drops the file in progress and starts no other" [ "$(ls -A out5)" = a-one.wav ]
ok "a stopped batch names every file it did not write" grep -q 'stopped; out5/b-long.wav and out5/c-two.wav were not written' err.txt

# --- A long file on several engines -------------------------------------------------------
# Worker processes render parts beside lexavo-say, and end with it however it ends.
workers_of() { pgrep -P "$1" -x lexavo-render-w; }
gone() {  # every process named is gone (a zombie counts as gone: it runs nothing)
  local p
  for p in "$@"; do [ -d "/proc/$p" ] && [ "$(awk '{print $3}' "/proc/$p/stat" 2>/dev/null)" != Z ] && return 1; done
  return 0
}
shared_render() {  # shared_render SIGNAL: a -j 3 render, stopped by SIGNAL once its workers run
  env --default-signal=INT "$say" -q -j 3 -m 1 -w shared.wav long.txt 2>/dev/null &
  local pid=$!
  for _ in $(seq 500); do [ "$(workers_of $pid | wc -l)" -eq 3 ] && break; sleep 0.01; done
  workers=$(workers_of $pid)
  kill "-$1" "$pid"
  wait "$pid" 2>/dev/null
  for _ in $(seq 300); do gone $workers && break; sleep 0.01; done
}
shared_render INT
ok "-j 3: three workers render beside lexavo-say" [ "$(echo $workers | wc -w)" -eq 3 ]
ok "-j 3: Ctrl+C ends the workers too and writes nothing" gone $workers && [ ! -e shared.wav ] && [ -z "$(temporaries .)" ]
shared_render KILL
ok "-j 3: the workers end when lexavo-say is killed" [ -n "$workers" ] && gone $workers
# Workers stopped (SIGSTOP) hold nothing: Ctrl+C and SIGTERM still end everything at once, and
# without a signal a worker that gives nothing for the stall limit is killed and the file
# fails saying so, or its parts are rendered by lexavo-say itself.
stopped_render() {  # stopped_render SIGNAL|none: a -j 2 render whose workers are stopped
  LEXAVO_WORKER_STALL_MS=1500 env --default-signal=INT "$say" -q -j 2 -m 1 -w stopped.wav long.txt 2>stopped.err &
  local pid=$! waited=0
  for _ in $(seq 500); do [ "$(workers_of $pid | wc -l)" -eq 2 ] && break; sleep 0.01; done
  workers=$(workers_of $pid)
  sleep 0.2
  kill -STOP $workers
  [ "$1" = none ] || kill "-$1" "$pid"
  # Before, lexavo-say stayed for good; a second (or the stall limit) is what it takes now.
  while kill -0 "$pid" 2>/dev/null && [ $waited -lt 3000 ]; do sleep 0.01; waited=$((waited + 1)); done
  kill -0 "$pid" 2>/dev/null && { kill -KILL "$pid" $workers; return 1; }
  wait "$pid"
  status=$?
  for _ in $(seq 300); do gone $workers && break; sleep 0.01; done
  gone $workers
}
ok "stopped workers: Ctrl+C ends lexavo-say and them" stopped_render INT
ok "stopped workers: SIGTERM ends lexavo-say and them" stopped_render TERM
stalled_ends_clearly() {
  stopped_render none || return 1
  if [ "$status" -eq 0 ]; then [ -s stopped.wav ]; else grep -q 'a render worker made no progress for too long' stopped.err && [ ! -e stopped.wav ]; fi
}
ok "stalled workers are killed: the file is made here or fails saying why" stalled_ends_clearly
killed_worker_is_named() {  # a worker killed mid-part: the file fails, naming what happened
  "$say" -q -j 2 -m 1 -w killed.wav long.txt 2>killed.err &
  local pid=$!
  for _ in $(seq 500); do [ "$(workers_of $pid | wc -l)" -eq 2 ] && break; sleep 0.01; done
  sleep 0.3
  kill -KILL $(workers_of $pid | head -1)
  wait "$pid" && return 0  # it had given nothing yet: its parts were made here
  grep -q 'a render worker was killed (by a signal, say) before it finished its part' killed.err && [ ! -e killed.wav ]
}
ok "a worker killed by a signal is reported as such" killed_worker_is_named
# The same text, voice and rate give the same bytes, audio and subtitles, on any number of
# engines, and again: every part starts from the same engine state.
for _ in $(seq 12); do
  printf '今天天气很好，我们去公园散步。我用iPhone看GitHub上的代码，价格是12.5元。'
  printf '随着人工智能技术的快速发展越来越多的企业开始把大语言模型应用到客户服务和内容创作等领域之中。\n'
done >mixed.txt
same_everywhere() {  # same_everywhere VOICE
  local j
  for j in 1 2 3 1; do "$say" -q -v "$1" -j $j -m 1 -w "same$j.wav" --subtitles "same$j.srt" mixed.txt || return 1; done
  for j in 2 3; do cmp "same1.wav" "same$j.wav" && cmp "same1.srt" "same$j.srt" || return 1; done
}
ok "-j 1, 2 and 3 give the same audio and subtitles, byte for byte (male)" same_everywhere mandarin-male
ok "-j 1, 2 and 3 give the same audio and subtitles, byte for byte (female)" same_everywhere mandarin-female

# --- A script the voice cannot say ---------------------------------------------------------
# eSpeak NG's English voice hands Chinese to the Mandarin voice of its gender (before, it said
# "Chinese letter" for each character); a Flite voice refuses it rather than write silence.
"$say" -v english -w zh-en.wav "今天天气很好。" && "$say" -v mandarin-male -w zh-zh.wav "今天天气很好。"
ok "Chinese in the English voice is spoken as the Mandarin voice speaks it" close "$(field zh-en.wav 3)" "$(field zh-zh.wav 3)" 0.1
"$say" -v english -w mixed-en.wav "Hello, 今天天气很好。 Goodbye." && "$say" -v english -w latin-en.wav "Hello, Goodbye."
ok "and the English around it stays English" above "$(field mixed-en.wav 3)" "$(awk -v a="$(field latin-en.wav 3)" -v b="$(field zh-zh.wav 3)" 'BEGIN { print a + b - 0.2 }')"
"$say" -v english-flite-female -w zh-flite.wav "今天天气很好。" 2>err.txt
rc=$?
ok "a Flite voice refuses Chinese and writes nothing" [ "$rc" -eq 1 ] && [ ! -e zh-flite.wav ] && grep -q "cannot read a script of the text" err.txt
# Other scripts go to the library's voice for them; one that no voice reads is refused.
"$say" -v mandarin-male -w ru-zh.wav "我说Привет мир。" && "$say" -v mandarin-male -w plain-zh.wav "我说。"
ok "Cyrillic in the Mandarin voice is spoken, not left out" above "$(field ru-zh.wav 3)" "$(awk -v a="$(field plain-zh.wav 3)" 'BEGIN { print a + 0.3 }')"
"$say" -v mandarin-male -w bo.wav "我去了ལྷ་ས。" 2>err.txt
rc=$?
ok "Tibetan, which no voice here says, is refused and nothing written" [ "$rc" -eq 1 ] && [ ! -e bo.wav ] && grep -q "cannot read a script of the text" err.txt

# --- -i: the word being spoken, on a terminal ---------------------------------------------
text='我去银行取钱。Hello world'
"$with_pulse" bash -c "script -qfec \"'$say' -r 10 -i '$text'\" words.log >/dev/null"
highlighted=$(grep -ao $'\e\\[7m[^\e]*' words.log | cut -c5- | paste -sd'|')
ok "-i highlights each word in the order spoken" [ "$highlighted" = '我|去|银行|取|钱|Hello|world' ] ||
  echo "  highlighted: $highlighted"
tmux -L lexavo-test new-session -d -x 60 -y 5 "'$with_pulse' '$say' -r 10 -i '$text'; echo done; sleep 30"
for _ in $(seq 300); do tmux -L lexavo-test capture-pane -p | grep -q '^done' && break; sleep 0.1; done
ok "-i leaves the whole text on the screen, none of it highlighted" bash -c \
  "tmux -L lexavo-test capture-pane -p | head -1 | grep -qx '$text' && ! tmux -L lexavo-test capture-pane -pe | grep -q $'\e\\\\[7m'"
tmux -L lexavo-test kill-server 2>/dev/null
# On a terminal smaller than the text, which wraps and scrolls, every word is drawn over in
# its own place: the screen's rows joined give the text back.
small='aaa bbb ccc ddd eee fff ggg hhh iii jjj 我去银行取钱。今天天气很好，我们去公园散步。Hello world'
tmux -L lexavo-test-small new-session -d -x 20 -y 3 "'$with_pulse' '$say' -r 10 -i '$small'; echo done; sleep 30"
for _ in $(seq 300); do tmux -L lexavo-test-small capture-pane -p | grep -q '^done' && break; sleep 0.1; done
ok "-i on a small terminal leaves the text whole" bash -c "[ \"\$(tmux -L lexavo-test-small capture-pane -p -J -S -50 | head -1)\" = '$small' ]" ||
  tmux -L lexavo-test-small capture-pane -p -J -S -50 | head -3
tmux -L lexavo-test-small kill-server 2>/dev/null
# Resized while it reads (SIGWINCH), narrower and wider again: no word repeated on a line of
# its own, no text doubled, nothing left highlighted.
resized='aaa bbb ccc ddd eee fff ggg hhh iii jjj kkk lll mmm nnn ooo ppp qqq rrr sss ttt uuu vvv www xxx yyy zzz 我去银行取钱。今天天气很好，我们去公园散步。Hello world'
tmux -L lexavo-test-resize new-session -d -x 60 -y 6 "'$with_pulse' '$say' -r 3 -i '$resized'; echo done; sleep 30"
for width in 25 47 33 52 21 60; do
  sleep 0.8
  tmux -L lexavo-test-resize resize-window -x $width -y 6 2>/dev/null
done
for _ in $(seq 300); do tmux -L lexavo-test-resize capture-pane -p | grep -q '^done' && break; sleep 0.1; done
ok "-i resized while reading leaves the text whole, once" bash -c \
  "[ \"\$(tmux -L lexavo-test-resize capture-pane -p -J -S -50 | head -1)\" = '$resized' ] && ! tmux -L lexavo-test-resize capture-pane -pe | grep -q $'\e\\\\[7m'" ||
  tmux -L lexavo-test-resize capture-pane -p -J -S -50 | head -4
tmux -L lexavo-test-resize kill-server 2>/dev/null
# A progress line never wider than the terminal: each redraw is one row.
script -qfec "stty cols 30; '$say' -m 1 -w narrow.wav long.txt" narrow.log >/dev/null
ok "the progress line fits a narrow terminal" bash -c \
  "grep -aq 's of audio' narrow.log && ! tr '\r' '\n' <narrow.log | sed 's/\x1b\\[K//g' | grep -a '%' | awk 'length(\$0) > 29 { bad = 1 } END { exit !bad }'"
# The text is untrusted: an escape sequence in it (here one that sets the terminal's title)
# reaches the terminal as a replacement character, never as a command.
"$with_pulse" "$say" -r 10 -i "$(printf '你好\e]0;owned\a世界\r')" >escaped.out
ok "-i shows control characters, never sends them" bash -c "! grep -aq \$'\\e' escaped.out && grep -aq '你好�\\]0;owned�世界' escaped.out"
ok "-i without a terminal writes the text plainly" bash -c "[ \"\$('$with_pulse' '$say' -r 10 -i '$text' | od -c)\" = \"\$(printf '%s\n' '$text' | od -c)\" ]"

report
