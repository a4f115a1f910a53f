#!/usr/bin/env bash
# Books into audiobooks with lexavo-say: a chapter a file, tagged (read back with ffprobe), with
# a playlist; a run again skips what is done; shards run by GNU Parallel make the files one run
# makes, byte for byte; bad books are refused and nothing is written for them.
# Arguments: the lexavo-say program, the folder of the documents' test fixtures.
set -u
. "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
say=$1
fixtures=$2
work=$(mktemp -d /tmp/lexavo-books-test-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"

# make_epub FILE [EXTRA_PART CONTENT]: an EPUB 3 of three chapters, laid out as the EPUB standard has it.
make_epub() {
  local out=$1 dir
  dir=$(mktemp -d epub-XXXXXX)
  mkdir -p "$dir/META-INF" "$dir/OEBPS"
  printf 'application/epub+zip' >"$dir/mimetype"
  cat >"$dir/META-INF/container.xml" <<'XML'
<?xml version="1.0"?><container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles><rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/></rootfiles></container>
XML
  cat >"$dir/OEBPS/content.opf" <<'XML'
<?xml version="1.0" encoding="UTF-8"?><package xmlns="http://www.idpf.org/2007/opf" version="3.0" unique-identifier="id"><metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:identifier id="id">urn:lexavo:test</dc:identifier><dc:title>风起长安</dc:title><dc:creator>李四</dc:creator><dc:language>zh</dc:language></metadata><manifest><item id="nav" href="nav.xhtml" media-type="application/xhtml+xml" properties="nav"/><item id="c1" href="c1.xhtml" media-type="application/xhtml+xml"/><item id="c2" href="c2.xhtml" media-type="application/xhtml+xml"/><item id="c3" href="c3.xhtml" media-type="application/xhtml+xml"/></manifest><spine><itemref idref="nav" linear="no"/><itemref idref="c1"/><itemref idref="c2"/><itemref idref="c3"/></spine></package>
XML
  cat >"$dir/OEBPS/nav.xhtml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?><html xmlns="http://www.w3.org/1999/xhtml" xmlns:epub="http://www.idpf.org/2007/ops"><head><title>目录</title></head><body><nav epub:type="toc"><ol><li><a href="c1.xhtml">第一章 风起</a></li><li><a href="c2.xhtml">第二章 云涌</a></li><li><a href="c3.xhtml">第三章 雨落</a></li></ol></nav></body></html>
XML
  local i title
  for i in 1 2 3; do
    title=$(sed -n "${i}p" <<<$'第一章 风起\n第二章 云涌\n第三章 雨落')
    printf '<?xml version="1.0" encoding="UTF-8"?><html xmlns="http://www.w3.org/1999/xhtml"><head><title>%s</title></head><body><h1>%s</h1><p>%s</p><script>不读</script></body></html>' \
      "$title" "$title" "${chapter_text[$i]}" >"$dir/OEBPS/c$i.xhtml"
  done
  [ $# -ge 3 ] && printf '%s' "$3" >"$dir/$2"
  rm -f "$out"
  (cd "$dir" && zip -X0q "../$out" mimetype && zip -Xrq "../$out" META-INF OEBPS) && rm -rf "$dir"
}
chapter_text=("" "长安城的春天来得很早，城外的柳树已经发芽了。" "第二天早上，天空忽然暗了下来。" "雨落了一整夜，到天亮才停。")
make_epub book.epub
tag() { ffprobe -v error -show_entries "format_tags=$2" -of default=noprint_wrappers=1:nokey=1 "$1"; }
seconds() { ffprobe -v error -show_entries format=duration -of default=noprint_wrappers=1:nokey=1 "$1"; }
at_least() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a + 0 >= b) }'; }

# --- A book into chapters, tagged, in every compressed format -----------------------------
"$say" -q -f book.epub -o mp3 --format mp3 2>err.txt
ok "mp3: a file per chapter, numbered and named by its title" \
  [ "$(ls mp3 | grep mp3$)" = $'01 第一章 风起.mp3\n02 第二章 云涌.mp3\n03 第三章 雨落.mp3' ]
ok "mp3: a playlist of the chapters in order" \
  [ "$(grep -v '^#' mp3/风起长安.m3u)" = $'01 第一章 风起.mp3\n02 第二章 云涌.mp3\n03 第三章 雨落.mp3' ]
for format in mp3 ogg opus flac; do
  [ "$format" = mp3 ] || "$say" -q -f book.epub -o "$format" --format "$format" 2>/dev/null
  file="$format/02 第二章 云涌.$format"
  ok "$format: title, album, artist and track are tagged" bash -c "ffprobe -v error -show_entries format_tags:stream_tags -of default=nw=1 '$file' |
    tr 'A-Z' 'a-z' | grep -E '^tag:(title|album|artist)=' | sort | tr '\n' ' ' | grep -qx 'tag:album=风起长安 tag:artist=李四 tag:title=第二章 云涌 '"
  ok "$format: the track of the total" bash -c "ffprobe -v error -show_entries format_tags:stream_tags -of default=nw=1 '$file' | grep -qiE '^TAG:track(number)?=2(/3)?$'"
  ok "$format: it decodes to the chapter's speech" at_least "$(seconds "$file")" 1.5
done
ok "flac: the total of tracks in its own field" bash -c "ffprobe -v error -show_entries format_tags -of default=nw=1 'flac/02 第二章 云涌.flac' | grep -qi '^TAG:tracktotal=3$'"
ok "the chapter's script is not read: chapter 1 is as long as its text" bash -c "awk -v s=\"\$(ffprobe -v error -show_entries format=duration -of csv=p=0 'mp3/01 第一章 风起.mp3')\" 'BEGIN{exit !(s < 12)}'"

# --- Every kind of document, made by a real tool ---------------------------------------
# pandoc makes DOCX, ODT, EPUB 3 and 2 and HTML from one Markdown book; each puts the title and
# author on a title page first, which is read as the book's first file.
cat >pandoc.md <<'MD'
---
title: 风起长安
author: 李四
---

# 第一章 风起

长安城的春天来得很早，城外的柳树已经发芽了。

# 第二章 云涌

第二天早上，天空忽然暗了下来。

# 第三章 雨落

雨落了一整夜，到天亮才停。
MD
pandoc -s pandoc.md -o pandoc.docx && pandoc -s pandoc.md -o pandoc.odt && pandoc -s pandoc.md -o pandoc.epub &&
  pandoc -s pandoc.md -t epub2 -o pandoc-epub2.epub && pandoc -s pandoc.md -o pandoc.html
for document in pandoc.docx pandoc.odt pandoc.epub pandoc-epub2.epub pandoc.html pandoc.md; do
  "$say" -q -f "$document" -o "kind-$document" --format mp3 2>/dev/null
  files=$(ls "kind-$document" | grep 'mp3$' | sed 's/^[0-9]* //' | tr '\n' '|')
  ok "$document: its chapters in order" bash -c "[[ '$files' == *'第一章 风起.mp3|第二章 云涌.mp3|第三章 雨落.mp3|' ]]"
  last="kind-$document/$(ls "kind-$document" | grep '第三章 雨落.mp3$')"
  ok "$document: tagged with the book, the author and the chapter" bash -c "ffprobe -v error -show_entries format_tags -of default=nw=1 '$last' |
    tr 'A-Z' 'a-z' | grep -E '^tag:(title|album|artist)=' | sort | tr '\n' ' ' | grep -qx 'tag:album=风起长安 tag:artist=李四 tag:title=第三章 雨落 '"
  ok "$document: the chapter decodes to its speech" at_least "$(seconds "$last")" 1.5
done

# --- Run again: what is done is skipped ----------------------------------------------------
before=$(stat -c %Y.%s mp3/*.mp3 | tr '\n' ' ')
sleep 1
"$say" -q -f book.epub -o mp3 --format mp3 2>err.txt
ok "a run again skips the chapters done, and says so" grep -q '0 files made, 3 up to date and skipped' err.txt
ok "the files done are not touched" [ "$(stat -c %Y.%s mp3/*.mp3 | tr '\n' ' ')" = "$before" ]
chapter_text[2]="第二天早上，天空忽然暗了下来，风也停了。"
make_epub book.epub
"$say" -q -f book.epub -o mp3 --format mp3 2>err.txt
ok "a chapter whose text changed is made again, and only it" grep -q '1 files made, 2 up to date and skipped' err.txt
cp "mp3/01 第一章 风起.mp3" "mp3/03 第三章 雨落.mp3"
head -c 2000 "mp3/01 第一章 风起.mp3" >"mp3/02 第二章 云涌.mp3"
"$say" -q -f book.epub -o mp3 --format mp3 2>err.txt
ok "a file not made from its chapter, or cut short, is never taken as done" grep -q '2 files made, 1 up to date and skipped' err.txt
"$say" -q -f book.epub -o mp3 --format mp3 --force 2>err.txt
ok "--force makes every file again" grep -q '3 files made, 0 up to date' err.txt
"$say" -q -r 3 -f book.epub -o mp3 --format mp3 2>err.txt
ok "another rate is another setting: every file again" grep -q '3 files made, 0 up to date' err.txt
"$say" -q -f book.epub -o srt --subtitles srt 2>/dev/null
ok "--subtitles: a subtitle file beside each chapter's" [ -s "srt/01 第一章 风起.srt" ] && [ -s "srt/03 第三章 雨落.srt" ] && [ -s "srt/02 第二章 云涌.wav" ]

# --- One file with chapter marks --------------------------------------------------------
for format in mp3 opus; do
  "$say" -q -f book.epub -o single --single --format "$format" 2>/dev/null
  ok "$format --single: one file named after the book" [ "$(ls single | grep -c "$format$")" -eq 1 ] && [ -s "single/book.$format" ]
  ok "$format --single: a mark at each chapter, titled, in order" bash -c "ffprobe -v error -show_chapters -of csv=p=0 -show_entries chapter=start_time:chapter_tags=title 'single/book.$format' |
    awk -F, 'NR==1 && \$1==0 && \$2==\"第一章 风起\" {a=1} NR==2 && \$1>1 && \$2==\"第二章 云涌\" {b=\$1} NR==3 && \$1>b && \$2==\"第三章 雨落\" {c=1} END {exit !(a && b && c && NR==3)}'"
done

# --- Shards: N processes make together what one run makes ----------------------------------
make_epub second.epub
printf '第一回 开端\n话说天下大势。\n第二回 结局\n分久必合，合久必分。\n' | iconv -f UTF-8 -t GBK >novel.txt
"$say" -q -f book.epub -f second.epub -f novel.txt -o whole --format ogg 2>/dev/null
ok "several books: each in a folder of its own" [ -s "whole/book/01 第一章 风起.ogg" ] && [ -s "whole/second/03 第三章 雨落.ogg" ] && [ -s "whole/novel/02 第二回 结局.ogg" ]
parallel --will-cite -j 3 "'$say' -q -f book.epub -f second.epub -f novel.txt -o shards --format ogg --shard {}/3 2>/dev/null" ::: 1 2 3
ok "three shards under GNU Parallel make the files one run makes, byte for byte" diff -r whole shards
"$say" -q -f book.epub -o part --format mp3 --shard 2/3 2>/dev/null
ok "a shard makes only its share" [ "$(ls part | grep -c mp3$)" -eq 1 ] && [ -s "part/02 第二章 云涌.mp3" ]

# --- Text files in the encodings Chinese text comes in, cut into chapters ------------------
for encoding in GBK BIG5 UTF-16; do
  printf '第一章 風起\n長安城的春天。\n第二章 雲湧\n天空暗了。\n' | iconv -f UTF-8 -t "$encoding" >"novel-$encoding.txt"
  "$say" -q -f "novel-$encoding.txt" -o "text-$encoding" 2>/dev/null
  ok "$encoding text: its chapters" [ "$(ls "text-$encoding" | grep wav$ | tr '\n' ' ')" = '01 第一章 風起.wav 02 第二章 雲湧.wav ' ]
done

# --- Bad books: one line each, nothing written ---------------------------------------------
make_epub broken.epub
mkdir broken-dir && (cd broken-dir && unzip -q ../broken.epub && rm OEBPS/c2.xhtml && zip -Xrq ../missing.epub .)
/usr/bin/python3 "$fixtures/make_pdf.py" locked.pdf --password secret
/usr/bin/python3 "$fixtures/make_pdf.py" whole.pdf && head -c 20000 whole.pdf >cut.pdf
printf 'caf\x80 \x80\x80' >unknown.txt
for bad in missing.epub locked.pdf cut.pdf unknown.txt; do
  "$say" -q -f "$bad" -o "bad-$bad" 2>err.txt
  rc=$?
  ok "$bad: refused, one line naming it" bash -c "[ $rc -eq 1 ] && [ \$(wc -l <err.txt) -eq 1 ] && grep -q '^lexavo-say: $bad: ' err.txt"
  ok "$bad: nothing written" [ -z "$(ls -A "bad-$bad")" ]
done
ok "the missing part is named" bash -c "'$say' -q -f missing.epub -o bad-again 2>&1 | grep -q 'lacks a part it lists (OEBPS/c2.xhtml)'"
ok "--chapters shows how a book is cut, in Chinese under a Chinese locale" \
  bash -c "LANG=zh_CN.UTF-8 '$say' --chapters -f book.epub | grep -qx '  书名：风起长安' && '$say' --chapters -f whole.pdf | grep -q '02 第二章 云涌'"

report "lexavo-say books"
