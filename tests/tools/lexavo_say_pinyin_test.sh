#!/usr/bin/env bash
# What `lexavo-say --pinyin` prints is what the Mandarin voice says: the text read through the
# voice gives the very same wave file as the printed reading read by the same engine voice
# with no front end. A misreading gives another file.
# Argument: the lexavo-say program.
set -u
. "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
say=$1
bin=$(dirname "$say")
work=$(mktemp -d /tmp/lexavo-pinyin-test-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
prints() {  # prints TEXT EXPECTED
  local got rc
  got=$("$say" --pinyin "$1"); rc=$?
  [ $rc -eq 0 ] && [ "$got" = "$2" ] || { echo "  --pinyin '$1' gave '$got' (exit $rc), expected '$2'"; return 1; }
}

ok "words" prints "我去银行，重庆很大" "wo3 qu4 yin2 hang2 ， chong2 qing4 hen3 da4"
ok "numbers" prints "2024年花了12.5元，35%" "er4 ling2 er4 si4 nian2 hua1 le5 shi2 er4 dian2 wu3 yuan2 ， bai3 fen1 zhi1 san1 shi2 wu3"
ok "tone changes" prints "一个人不要走" "yi2 ge4 ren2 bu2 yao4 zou3"
ok "ASCII marks as the engine reads them" prints "你好.世界?" "ni2 hao3 。 shi4 jie4 ？"
ok "erhua" prints "一点儿" "yi4 dian3r"
ok "a negative number is text, not an option" prints "-5℃" "ling2 xia4 wu3 she4 shi4 du4"
ok "an ill-formed byte is skipped, not the character after it" prints $'\xff中文' "zhong1 wen2"
many=$(printf '他%.0s' $(seq 29))
ok "the first piece cuts no word or number" prints "${many}银行1,000,000元2024年" \
  "$(printf 'ta1 %.0s' $(seq 8))| $(printf 'ta1 %.0s' $(seq 8))| $(printf 'ta1 %.0s' $(seq 8))| $(printf 'ta1 %.0s' $(seq 5))yin2 hang2 | yi4 bai3 wan4 yuan2 er4 ling2 er4 si4 nian2"
ok "a long stretch without marks takes short breaths between words" prints "我们昨天下午在学校门口的小商店里买了很多东西" \
  "wo3 men5 zuo2 tian1 xia4 wu3 | zai4 xue2 xiao4 men2 kou3 de5 xiao3 shang1 dian4 li3 | mai3 le5 hen3 duo1 dong1 xi5"
ok "an ill-formed byte inside" prints $'中\xe4文' "zhong1 wen2"
ok "Latin words as written" prints "用iPhone看CPU。" "yong4 iPhone kan4 CPU 。"
ok "standard input" bash -c "[ \"\$(printf '银行\n' | '$say' --pinyin)\" = 'yin2 hang2' ]"
ok "nothing to read" bash -c "[ -z \"\$('$say' --pinyin '')\" ]"

# The shipped Mandarin voice, and the same engine voice with no front end.
mkdir voices
cp "$bin/voices/01-"*.voice voices/
printf '@ = Pinyin\n[Attributes]\nEngine = espeak-ng\nVoice = cmn-latn-pinyin\nVariant = lexavo-male\nLanguage = 804\nFrontEnd = None\n' >voices/09-pinyin.voice
export LEXAVO_VOICES=$work/voices
mandarin=$(LANG=en_US.UTF-8 "$say" --list | awk '{ print $1; exit }')
same_sound() {  # same_sound TEXT WRONG-READING
  "$say" -v "$mandarin" -w text.wav "$1" &&
    "$say" -v Pinyin -w printed.wav "$("$say" --pinyin "$1")" &&
    "$say" -v Pinyin -w wrong.wav "$2" || return 1
  cmp -s text.wav printed.wav && ! cmp -s text.wav wrong.wav ||
    { echo "  '$1': $(stat -c %s text.wav printed.wav wrong.wav | tr '\n' ' ')"; return 1; }
}
ok "银行 sounds as printed" same_sound "我去银行" "wo3 qu4 yin2 xing2"
ok "重庆 sounds as printed" same_sound "重庆" "zhong4 qing4"
ok "2024年 sounds as printed" same_sound "2024年" "er4 qian1 ling2 er4 shi2 si4 nian2"
ok "12.5元 sounds as printed" same_sound "12.5元" "shi2 er4 wu3 yuan2"
ok "35% sounds as printed" same_sound "35%" "san1 shi2 wu3 percent"
ok "一个 sounds as printed" same_sound "一个" "yi1 ge4"
ok "不要 sounds as printed" same_sound "不要" "bu4 yao4"
ok "处理 sounds as printed" same_sound "处理" "chu4 li3"
ok "还给 sounds as printed" same_sound "还给你" "hai2 gei3 ni3"
ok "一点儿 sounds as printed" same_sound "一点儿" "yi4 dian3 er5"
ok "小老虎 sounds as printed, not as the engine would change it" same_sound "小老虎" "xiao3 lao3 hu3"

# The printed reading, read back by the Mandarin voice itself, sounds as the text does.
reads_back() {  # reads_back TEXT
  "$say" -v "$mandarin" -w text.wav "$1" &&
    "$say" -v "$mandarin" -w printed.wav "$("$say" --pinyin "$1")" || return 1
  cmp -s text.wav printed.wav || { echo "  '$1' and its reading: $(stat -c %s text.wav printed.wav | tr '\n' ' ')"; return 1; }
}
ok "a sentence reads back" reads_back "我去银行取了2,000元，好吗？"
ok "erhua reads back" reads_back "你去哪儿玩儿了一会儿。"
ok "ASCII marks read back" reads_back "你好.世界!再见?好;走:来,去"
ok "ill-formed bytes read back" reads_back $'\xff中文\xe4好'
ok "clock times read back" reads_back "1:30和2:00，2万人"
ok "phrase breaks read back" reads_back "我们昨天下午在学校门口的小商店里买了很多东西"

# An ASCII mark between Chinese characters pauses exactly as its full-width mark does.
same_pause() {  # same_pause ASCII WIDE
  "$say" -v "$mandarin" -w ascii.wav "你好$1世界" && "$say" -v "$mandarin" -w wide.wav "你好$2世界" || return 1
  cmp -s ascii.wav wide.wav || { echo "  '$1' against '$2': $(stat -c %s ascii.wav wide.wav | tr '\n' ' ')"; return 1; }
}
for pair in ".。" ",，" "?？" "!！" ";；" ":："; do
  ok "'${pair:0:1}' pauses as '${pair:1}'" same_pause "${pair:0:1}" "${pair:1}"
done

# iPhone is read by the English voice inside the same utterance: the audio holds the English
# voice's own "iPhone" (its first fifth of a second; the end is shaped by what follows).
"$say" -v "$mandarin" -w mixed.wav "我用iPhone打电话"
"$say" -v Pinyin -m 2 -w english.wav '<speak><voice name="en-us+lexavo-male-english">iPhone</voice></speak>'
"$say" -v Pinyin -w aspinyin.wav "wo3 yong4 iPhone da3 dian4 hua4"
holds_start_of() {
  /usr/bin/python3 - "$1" "$2" <<'PY'
import sys, wave
def frames(path):
    with wave.open(path) as w:
        return w.readframes(w.getnframes())
whole, part = frames(sys.argv[1]), frames(sys.argv[2])
at = whole.find(part[:8820])
sys.exit(0 if at >= 0 and at % 2 == 0 else 1)
PY
}
ok "iPhone is read in English" holds_start_of mixed.wav english.wav
ok "not as pinyin" bash -c "! cmp -s mixed.wav aspinyin.wav"

# The user's pronunciation lists: the word is read as the list says, --pinyin shows it, and
# the voice says exactly that.
printf '# 人名\n曾国藩\tzeng1 guo2 fan1\n单\tshan4\nkm\t公里\n仇\tqiu\n' >names.txt
ok "a list corrects the reading" bash -c "[ \"\$('$say' --pronunciations names.txt --pinyin 曾国藩和单先生走了5km 2>/dev/null)\" = 'zeng1 guo2 fan1 he2 shan4 xian1 sheng5 zou3 le5 wu3 gong1 li3' ]"
ok "a bad line is named by file and line, once" bash -c "[ \"\$('$say' --pronunciations names.txt --pinyin 仇 2>&1 >/dev/null)\" = 'names.txt:5: not toned pinyin: qiu (each syllable ends in its tone, 1 to 5); the line is skipped' ]"
printf '单\tdan1\n' >later.txt
ok "a later list wins" bash -c "[ \"\$('$say' --pronunciations names.txt --pronunciations later.txt --pinyin 单 2>/dev/null)\" = 'dan1' ]"
"$say" -v "$mandarin" --pronunciations names.txt -w listed.wav "曾国藩" 2>/dev/null
"$say" -v Pinyin -w spelled.wav "zeng1 guo2 fan1"
ok "the voice says what the list says" cmp -s listed.wav spelled.wav
# A long text shared among engines: each engine reads the list, the caller's own as well.
long=$(for _ in $(seq 30); do printf '曾国藩先生来了，单先生也来了。'; done)
printf '单\t单单单单单单单单\n' >slow.txt
"$say" -q -j 1 --pronunciations slow.txt -w one.wav "$long" && "$say" -q -j 3 --pronunciations slow.txt -w three.wav "$long"
ok "every engine reads the list" bash -c "one=\$(stat -c %s one.wav) three=\$(stat -c %s three.wav); [ \$((one > three ? one - three : three - one)) -lt \$((one / 100)) ]"
refused_list() {  # refused_list FILE: lexavo-say refuses the list, before reading anything
  local err
  err=$("$say" --pronunciations "$1" --pinyin 你好 2>&1 >/dev/null) && return 1
  [[ $err == "lexavo-say: cannot read the pronunciation list $1: "* ]] || { echo "  $err"; return 1; }
}
mkfifo fifo.txt
head -c 1100000 /dev/zero | tr '\0' a >huge.txt
ok "a missing list is refused" refused_list missing.txt
ok "a FIFO is refused, not waited on" timeout 10 bash -c "$(declare -f refused_list); say='$say'; refused_list fifo.txt"
ok "a list over 1 MiB is refused" refused_list huge.txt
printf '银行\n' >bank.txt && printf 'a\0b' >nul.txt
ok "--pinyin -m 1 reads the file's text" bash -c "[ \"\$('$say' --pinyin -m 1 bank.txt)\" = 'yin2 hang2' ]"
ok "--pinyin -m 1 refuses what a render refuses" bash -c "! '$say' --pinyin -m 1 nul.txt >/dev/null 2>nul.err && grep -q 'nul.txt: not a text file: it holds NUL bytes' nul.err"
ok "the refusal states the list's own limit" bash -c "'$say' --pronunciations huge.txt --pinyin 你好 2>&1 | grep -q 'larger than 1 MiB, the most a pronunciation list may hold'"
# Words of a list side by side: each reading as written, no tone digit read as a number; pinyin
# in capitals or with tone marks; a bad byte named by file and line.
printf '单\tshan4\n雄信\txiong2 xin4\n你\tNI3\n好\thǎo\n坏\t\xffzhong1\n' >side.txt
ok "readings side by side" bash -c "[ \"\$('$say' --pronunciations side.txt --pinyin 单雄信来了你好 2>/dev/null)\" = 'shan4 xiong2 xin4 lai2 le5 ni3 hao3' ]"
ok "invalid UTF-8 in a list is named" bash -c "'$say' --pronunciations side.txt --pinyin 坏 2>&1 >/dev/null | grep -qx 'side.txt:5: not valid UTF-8; the line is skipped'"
# pronunciations.txt beside the program is read without being named.
mkdir program
cp "$say" program/
printf '曾国藩\tzeng1 guo2 fan1\n' >program/pronunciations.txt
ok "pronunciations.txt beside the program" bash -c "[ \"\$(LEXAVO_MANDARIN_DICTIONARY='$bin/data/mandarin.dict' program/lexavo-say --pinyin 曾国藩)\" = 'zeng1 guo2 fan1' ]"

report "lexavo-say --pinyin"
