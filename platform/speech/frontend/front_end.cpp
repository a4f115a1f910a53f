/*
 * Chooses a voice's text front end and runs plain text through it. FrontEndFor prefers a named
 * front end and otherwise falls back to ReadChineseInMandarin when the engine can hand Chinese to
 * its Mandarin voice. PreparePiece applies the user's pronunciations first and then the front end,
 * mapping each run back to the piece's bytes. EngineReading and PhraseBreakPositions both cut text
 * with CutIntoPieces at the same sizes, so break offsets line up with what the engine reads.
 */
#include "platform/speech/frontend/front_end.h"

#include "platform/speech/frontend/chinese_text.h"
#include "platform/speech/frontend/mandarin_reading.h"
#include "platform/speech/frontend/pronunciations.h"
#include "platform/speech/text/text_codec.h"
#include "platform/speech/text/text_pieces.h"
#include "platform/speech/text/unicode_classes.h"

namespace lexavo::sp {
namespace {

std::vector<ReadingRun> ReadCantonese(std::string_view utf8) {
    // The whole input becomes a single Voice run, normalised as Cantonese.
    return {ReadingRun{ReadingRun::Reader::Voice, NormaliseChineseTextMapped(utf8, ChineseDialect::Cantonese)}};
}

}  // namespace

TextFrontEnd FrontEndNamed(std::string_view name) {
    // Only the Mandarin front end takes the user's toned pinyin readings.
    if (name == "mandarin") return {&ReadMandarin, true};
    if (name == "cantonese") return {&ReadCantonese, false};
    return {};
}

TextFrontEnd FrontEndFor(std::string_view frontEnd, bool engineHandsChineseToMandarin) {
    if (const TextFrontEnd named = FrontEndNamed(frontEnd)) return named;
    return engineHandsChineseToMandarin ? TextFrontEnd{&ReadChineseInMandarin, false} : TextFrontEnd{};
}

std::vector<ReadingRun> ReadChineseInMandarin(std::string_view utf8) {
    std::vector<ReadingRun> runs;
    // Appends bytes [begin, end) to the last run when it is a Voice run, else starts one, so
    // neighbouring non-Chinese text stays in one run; an empty range adds nothing.
    const auto own = [&](std::size_t begin, std::size_t end) {
        if (begin == end) return;
        if (runs.empty() || runs.back().reader != ReadingRun::Reader::Voice) runs.push_back({ReadingRun::Reader::Voice, {}});
        runs.back().text.Append(utf8.substr(begin, end - begin), begin, end);
    };
    std::size_t done = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t n = 1;
        // A stretch starts only at a Han character; Chinese marks with no Han before them stay
        // with the voice.
        if (!IsHan(Utf8CodePointAt(utf8, i, &n))) {
            i += n;
            continue;
        }
        // The stretch: Chinese characters and the Chinese marks between and after them.
        std::size_t end = i;
        while (end < utf8.size()) {
            std::size_t m = 1;
            if (!IsChineseText(Utf8CodePointAt(utf8, end, &m))) break;
            end += m;
        }
        // The text since the previous stretch goes in first, keeping the runs in input order.
        own(done, i);
        for (auto& run : ReadMandarin(utf8.substr(i, end - i))) {
            if (run.text.Empty()) continue;
            // English and Letters runs keep their reader; only the voice's own becomes Mandarin.
            if (run.reader == ReadingRun::Reader::Voice) run.reader = ReadingRun::Reader::Mandarin;
            // ReadMandarin maps bytes of the stretch alone; shifting by i makes them bytes of
            // utf8, so a stretch at byte 6 has its byte 0 at 6.
            run.text.Shift(i);
            runs.push_back(std::move(run));
        }
        done = i = end;
    }
    own(done, utf8.size());
    return runs;
}

std::string JoinRuns(const std::vector<ReadingRun>& runs) {
    std::string line;
    for (const auto& run : runs) {
        if (run.text.Empty()) continue;
        if (!line.empty()) line += ' ';
        line += run.text.Text();
    }
    return line;
}

std::optional<std::vector<ReadingRun>> PreparePiece(std::string_view piece, TextFrontEnd frontEnd,
                                                    const Pronunciations* pronunciations) {
    const auto pronounced = pronunciations ? pronunciations->Apply(piece, frontEnd.readsPinyin) : std::nullopt;
    if (!frontEnd) {
        // Nothing signals that the engine reads the piece unchanged.
        if (!pronounced) return std::nullopt;
        return std::vector<ReadingRun>{ReadingRun{ReadingRun::Reader::Voice, *pronounced}};
    }
    auto runs = frontEnd(pronounced ? std::string_view(pronounced->Text()) : piece);
    // The front end read the pronounced text, so its runs are mapped through it back to the
    // piece's own bytes.
    if (pronounced)
        for (auto& run : runs) run.text.MapThrough(*pronounced);
    return runs;
}

std::string EngineReading(TextFrontEnd frontEnd, std::string_view utf8, const Pronunciations* pronunciations) {
    std::string line;
    for (std::string_view piece : CutIntoPieces(utf8, kFirstPieceBytes, kPieceBytes)) {
        const auto runs = PreparePiece(piece, frontEnd, pronunciations);
        // A piece that nothing changed is read as it stands.
        const std::string reading = runs ? JoinRuns(*runs) : std::string(piece);
        if (reading.empty()) continue;
        if (!line.empty()) line += ' ';
        line += reading;
    }
    return line;
}

std::vector<std::size_t> PhraseBreakPositions(TextFrontEnd frontEnd, std::string_view utf8) {
    std::vector<std::size_t> positions;
    if (!frontEnd) return positions;
    for (std::string_view piece : CutIntoPieces(utf8, kFirstPieceBytes, kPieceBytes)) {
        // Each piece views utf8, so its offset is the distance between their starts.
        const std::size_t offset = static_cast<std::size_t>(piece.data() - utf8.data());
        for (const auto& run : frontEnd(piece)) {
            if (run.reader != ReadingRun::Reader::Voice && run.reader != ReadingRun::Reader::Mandarin) continue;
            const std::string& text = run.text.Text();
            for (std::size_t i = text.find(kPhraseBreak); i != std::string::npos; i = text.find(kPhraseBreak, i + 1)) {
                // SourceOf gives the mark's bytes within the piece; adding the piece's offset
                // makes them bytes of utf8.
                if (IsPhraseBreakAt(text, i)) positions.push_back(offset + run.text.SourceOf(i, i + kPhraseBreak.size()).begin);
            }
        }
    }
    return positions;
}

}  // namespace lexavo::sp
