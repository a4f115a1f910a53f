#!/usr/bin/env bash
# lexavo-say used from the shell, as a person or a script would.
# Arguments: the lexavo-say program, the with-pulse script.
set -u
. "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
say=$1
with_pulse=$2
work=$(mktemp -d /tmp/lexavo-say-test-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
size() { stat -c %s "$1" 2>/dev/null || echo 0; }
is_wave() { [ "$(head -c 4 "$1" 2>/dev/null)" = RIFF ] && [ "$(head -c 12 "$1" | tail -c 4)" = WAVE ]; }
one_line_error() {  # one_line_error PATTERN COMMAND...: exit status 1, one line on stderr naming PATTERN
  local pattern=$1; shift
  "$@" >out.txt 2>err.txt
  local rc=$?
  [ $rc -eq 1 ] && [ "$(wc -l <err.txt)" -eq 1 ] && grep -q -- "$pattern" err.txt && [ ! -s out.txt ] ||
    { echo "  rc=$rc stderr: $(cat err.txt)"; return 1; }
}

ok "help explains the options" bash -c "'$say' --help | grep -q -- '-w FILE  '"
ok "list shows the voices, Mandarin first" bash -c "LANG=en_US.UTF-8 '$say' --list | head -1 | grep -q 'Mandarin Chinese'"
ok "list follows the interface language" bash -c "LANG=zh_CN.UTF-8 '$say' --list | head -1 | grep -q '中文普通话'"
ok "help and messages in Chinese under a Chinese locale" bash -c "LANG=zh_CN.UTF-8 '$say' --help | head -1 | grep -q '^用法：' &&
  LANG=zh_TW.UTF-8 '$say' -m 1 -w out.wav missing.txt 2>&1 | grep -qx 'lexavo-say: 无法读取文本文件 missing.txt：文件不存在；未写入 out.wav' &&
  [ ! -e out.wav ]"
ok "list has one line per voice file" bash -c "[ \$('$say' --list | wc -l) -eq \$(ls '$(dirname "$say")'/voices/*.voice | wc -l) ]"

"$say" -w text.wav 今天天气很好，我们去公园散步。
ok "renders arguments into a wave file" is_wave text.wav

# Listing voices and writing files need no sound server: a frozen one (stopped with SIGSTOP)
# is never waited on, where its client library would wait 30 s.
ok "a frozen sound server does not hold up --list and -w" "$with_pulse" bash -c \
  "kill -STOP \$LEXAVO_PULSE_PID; timeout 15 '$say' --list >/dev/null && timeout 15 '$say' -w frozen.wav 你好; rc=\$?; kill -CONT \$LEXAVO_PULSE_PID; exit \$rc"
# The engine opens no audio device of its own: the one connection is the voice's own output,
# made without waiting. (LeakSanitizer cannot run under ptrace: a sanitizer build skips it.)
ok "the engine does not connect to the sound server" "$with_pulse" bash -c \
  "ASAN_OPTIONS=\${ASAN_OPTIONS:+\$ASAN_OPTIONS:}detect_leaks=0 strace -f -qq -e trace=connect -o connects '$say' --list >/dev/null &&
   [ \$(grep -c native connects) -le 1 ]"

# A file-size limit (ulimit -f, in 1 KB blocks) fails a file like a full disk, and kills nothing.
ok "a file-size limit does not kill it" "$with_pulse" bash -c "ulimit -f 1000; '$say' --list >/dev/null 2>&1 && '$say' 你好 2>/dev/null"
printf 'the earlier file' >limited.wav
long=$(for _ in $(seq 100); do printf '今天天气很好，我们去公园散步。'; done)
bash -c "ulimit -f 100; '$say' -w limited.wav '$long'" 2>err.txt
rc=$?
ok "a file past the limit fails, named, and the older one stays" \
  bash -c "[ $rc -eq 1 ] && grep -q 'limited.wav was not written: the file is larger than' err.txt && [ \"\$(cat limited.wav)\" = 'the earlier file' ]"
ok "the wave file holds seconds of audio" [ "$(size text.wav)" -gt 100000 ]
echo "今天天气很好" | "$say" -w stdin.wav
ok "reads standard input when there is no text" is_wave stdin.wav
printf '从文件读出的文字。' >input.txt
"$say" -m 1 -w fromfile.wav input.txt
ok "mode 1 reads a text file" [ "$(size fromfile.wav)" -gt 50000 ]
"$say" -w filename.wav input.txt 2>hint.txt
ok "a file's name without -m 1 is read as text, with a hint" bash -c \
  "grep -q 'input.txt is the name of a file' hint.txt && grep -q -- '-m 1' hint.txt && [ \$(wc -l <hint.txt) -eq 1 ] && [ \$(stat -c %s filename.wav) -lt \$(stat -c %s fromfile.wav) ]"
"$say" -w words.wav 'input.txt and more' 2>hint2.txt
ok "no hint for words that name no file" [ ! -s hint2.txt ]
"$say" -m 2 -w markup.wav '<speak>你好<break time="1s"/>你好</speak>'
ok "mode 2 reads markup" [ "$(size markup.wav)" -gt "$(size stdin.wav)" ]
"$say" -m 3 -w nothing.wav ignored
ok "mode 3 writes an empty wave file" [ "$(size nothing.wav)" -eq 44 ]

ok "--list shows each voice's short name, then its description" bash -c \
  "LANG=en_US.UTF-8 '$say' --list | grep -q '^english  *English (Male)\$'"
LANG=en_US.UTF-8 "$say" -v "English (Male)" -w english.wav "hello there"
ok "a voice chosen by its description" is_wave english.wav
# Any description in any language, or the short name, in any case, whatever the locale: the
# same voice, the same audio.
for name in "English (Male)" "英语（男声）" english ENGLISH; do
  for locale in zh_CN.UTF-8 en_US.UTF-8 C; do
    ok "-v '$name' under $locale" bash -c "LANG=$locale '$say' -v '$name' -w named.wav 'hello there' && cmp -s named.wav english.wav"
  done
done
"$say" -r -10 -w slow.wav 今天天气很好
"$say" -r 10 -w fast.wav 今天天气很好
ok "rate -10 is far slower than rate 10" [ "$(size slow.wav)" -gt $(( $(size fast.wav) * 5 )) ]

cp text.wav keep.wav
ok "unknown voice" one_line_error 'no voice named' "$say" -v 'No Such Voice' -w keep.wav x
ok "rate out of range" one_line_error 'rate' "$say" -r 11 x
ok "rate not a number" one_line_error 'rate' "$say" -r fast x
ok "mode out of range" one_line_error 'mode' "$say" -m 4 x
ok "-w twice" one_line_error '-w is given twice (a.wav and b.wav)' "$say" -w a.wav -w b.wav x
ok "--list with text" one_line_error '--list takes no text: extra' "$say" --list extra
# What only lists voices or writes a file never reaches for the sound server, so an
# unreachable one has nothing to say (libpulse would print its own lines first).
ok "-w and --list do not connect to the sound server" "$with_pulse" bash -c \
  "ASAN_OPTIONS=\${ASAN_OPTIONS:+\$ASAN_OPTIONS:}detect_leaks=0 strace -f -qq -e trace=connect -o connects '$say' -w quiet.wav 你好 &&
   ASAN_OPTIONS=\${ASAN_OPTIONS:+\$ASAN_OPTIONS:}detect_leaks=0 strace -f -qq -e trace=connect -o connects2 '$say' --list >/dev/null &&
   ! grep -q native connects connects2"
ok "unknown option" one_line_error 'unknown option' "$say" --loud x
ok "missing folder" one_line_error 'does not exist' "$say" -w missing/out.wav x
ok "no folder was created" [ ! -e missing ]
mkdir folder.wav
ok "a folder as the file" one_line_error 'is a folder' "$say" -w folder.wav x
ok "a name in no known format, before anything is written" one_line_error 'must end in one of wav, flac, ogg, opus, mp3' "$say" -w out.aac x
ok "nothing was written for it" [ ! -e out.aac ]
ok "a quality out of range" one_line_error 'quality' "$say" --quality 1.5 -w out.ogg x
ok "a number of engines out of range" one_line_error '-j must be' "$say" -j 0 -w out.wav x
ok "malformed markup" one_line_error 'markup' "$say" -m 2 -w broken.wav '<speak>open'
# 1 MB of Chinese at the slowest rate is more than 27 hours, more than a wave file holds: it
# is refused at once, not after minutes of rendering.
for _ in $(seq 27000); do printf '今天天气很好我们去公园散步'; done >huge.txt
printf 'the earlier file' >huge.wav
ok "audio that cannot fit a wave file is refused at once" \
  one_line_error 'huge.wav was not written: the audio is longer than a wave file can hold' timeout 20 "$say" -q -r -10 -m 1 -w huge.wav huge.txt
ok "and the earlier file stays" [ "$(cat huge.wav)" = 'the earlier file' ]
ok "malformed markup is placed by line and column" \
  one_line_error 'the markup is malformed at line 2, column 17: mismatched tag' "$say" -m 2 -w broken.wav $'<speak>\n  <emphasis>你好</speak>'
ok "no file is left for malformed markup" [ ! -e broken.wav ]
ok "unknown voice left the file alone" cmp -s text.wav keep.wav
printf 'old' >readonly.wav && chmod 444 readonly.wav
ok "a read-only file" one_line_error 'read-only' "$say" -w readonly.wav x
ok "the read-only file is untouched" [ "$(cat readonly.wav)" = old ]
ok "huge standard input" one_line_error 'larger than 32 MiB' bash -c "head -c 33554433 /dev/zero | tr '\\0' a | '$say' -w big.wav"
ok "no file for huge standard input" [ ! -e big.wav ]
mkdir unknown-voice && printf '@ = Nobody\n[Attributes]\nVoice = nosuch\n' >unknown-voice/a.voice
ok "a voice the engine lacks" one_line_error 'x.wav was not written: the voice or value asked for was not found' \
  env LEXAVO_VOICES="$work/unknown-voice" "$say" -w x.wav 你好
mkdir empty-engine
ok "engine data missing, with the engine's reason" one_line_error "not available: the speech engine did not start with its data in $work/empty-engine" env LEXAVO_ENGINE_DATA="$work/empty-engine" "$say" -w x.wav x

ok "speaks aloud and waits until done" "$with_pulse" "$say" -r 10 你好
ok "no sound server" one_line_error 'audio output is not available' env PULSE_SERVER=unix:/nonexistent/socket "$say" 你好
# A server that stops answering mid-speech (SIGSTOP): an output failure within seconds, not a hang.
ok "a stuck sound server" one_line_error 'did not answer in time' "$with_pulse" bash -c \
  "('$say' 今天天气很好，我们去公园散步。今天天气很好，我们去公园散步。 & sleep 0.5; kill -STOP \$LEXAVO_PULSE_PID; wait \$!); s=\$?; kill -CONT \$LEXAVO_PULSE_PID; exit \$s"

report
