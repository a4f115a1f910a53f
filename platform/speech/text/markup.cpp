/*
 * Checks speech markup with expat before the engine gets it. ValidateMarkup decides whether the
 * text is a whole document or a fragment, and wraps a fragment in a root of its own. Parse then
 * feeds the text to a parser whose handlers call Check on each start tag and each entity
 * declaration. Check keeps the nesting depth and the break time summed over the whole text; on the
 * first refusal it records the byte and stops the parser. When parsing fails, Locate turns that
 * byte, less the added root, into a line and column of the caller's text.
 */
#include "platform/speech/text/markup.h"

#include <algorithm>

// Debian builds expat with DTD support; its entity-expansion limits are declared under XML_DTD.
#define XML_DTD 1
#include <expat.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/speech/text/text_codec.h"

namespace lexavo::sp {
namespace {

// Lets unique_ptr free the expat parser on every return from Parse.
struct ParserDeleter {
    void operator()(XML_Parser p) const { XML_ParserFree(p); }
};

// A text that opens with an XML declaration or a doctype, after an optional three-byte prefix and
// white space, must be parsed as it stands, since neither may follow another element. Any other
// text, a bare root element included, is taken as a fragment.
bool StartsAsDocument(std::string_view text) {
    std::size_t i = 0;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") i = 3;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
    return text.substr(i, 5) == "<?xml" || text.substr(i, 9) == "<!DOCTYPE";
}

// The name without a namespace prefix, lower-cased as the engine matches it.
std::string LocalName(const char* name) {
    const char* colon = std::strrchr(name, ':');
    return AsciiLower(colon ? colon + 1 : name);
}

// A tag here is 1 to 35 bytes of ASCII letters, digits, '-' or '_'; a space, a quote or any other
// byte refuses the element.
bool IsLanguageTag(std::string_view v) {
    if (v.empty() || v.size() > 35) return false;
    for (char c : v)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
            return false;
    return true;
}

// "1.5s", "250ms" in seconds; negative for anything else.
double BreakSeconds(std::string_view v) {
    while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
    while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
    double scale = 0;
    // "ms" is tested first because it also ends with "s".
    if (v.ends_with("ms")) scale = 0.001, v.remove_suffix(2);
    else if (v.ends_with("s")) scale = 1, v.remove_suffix(1);
    else return -1;
    // Digits before the point build the whole part; each digit after it adds the digit times a
    // place that shrinks tenfold. So "1.5s" gives 1 + 5 × 0.1 = 1.5, and "250ms" gives 250 × 0.001
    // = 0.25. A second point, a sign or an exponent returns -1, as does "s" or ".s" with no digit.
    double value = 0, place = 0;
    bool digits = false;
    for (char c : v) {
        if (c == '.' && place == 0) {
            place = 1;
        } else if (c >= '0' && c <= '9') {
            digits = true;
            if (place > 0) value += (c - '0') * (place /= 10);
            else value = value * 10 + (c - '0');
        } else {
            return -1;
        }
    }
    return digits ? value * scale : -1;
}

// Shared by the expat callbacks through the parser's user data. Its counters run over the whole
// text, so every break in it counts toward kMaxBreakSeconds.
struct Check {
    XML_Parser parser;
    const VoiceNameCheck* knowsVoice;
    int depth = 0;
    bool refused = false;
    double breakSeconds = 0;  // asked for so far

    // Taken inside the handler, while the parser's current event is the refused tag or
    // declaration.
    XML_Index refusedAt = -1;  // the byte of the element or declaration refused

    void Refuse() {
        refused = true;
        refusedAt = XML_GetCurrentByteIndex(parser);
        // Stopping without resume makes XML_Parse return an error, which Parse reports as
        // MarkupRefused because refused is set.
        XML_StopParser(parser, XML_FALSE);
    }

    void Start(const char* element, const char** attributes) {
        // The depth rises before the test, so the 65th nested element is refused; the end handler
        // lowers it again. Here the current byte count is the length of the whole start tag,
        // attributes included.
        if (++depth > kMaxElementDepth || static_cast<std::size_t>(XML_GetCurrentByteCount(parser)) > kMaxStartTagBytes)
            return Refuse();
        const std::string name = LocalName(element);
        if (name == "audio" || name == "lexicon") return Refuse();
        // Expat hands the attributes over as name, value pairs, ended by a null name.
        for (const char** a = attributes; a && *a; a += 2) {
            const std::string attribute = a[0];
            const std::string local = LocalName(a[0]);
            // "xml:base" is compared whole, while the other names are compared without a prefix,
            // so "xlink:href" is refused too.
            if (local == "src" || local == "uri" || local == "href" || attribute == "xml:base") return Refuse();
            if ((attribute == "xml:lang" || local == "lang") && !IsLanguageTag(a[1])) return Refuse();
            // An empty knowsVoice skips this check.
            if (name == "voice" && local == "name" && *knowsVoice && !(*knowsVoice)(a[1])) return Refuse();
            if (name == "break" && local == "time") {
                const double seconds = BreakSeconds(a[1]);
                // Each break adds to the running sum before the test: three breaks of 250s are
                // refused at the third, since 750 > 600.
                if (seconds < 0 || (breakSeconds += seconds) > kMaxBreakSeconds) return Refuse();
            }
        }
    }
};

// Line and column, from 1, of byte `at` of `text`; a column counts characters.
void Locate(std::string_view text, std::size_t at, MarkupFault* fault) {
    fault->line = 1;
    fault->column = 1;
    for (std::size_t i = 0; i < at && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++fault->line;
            fault->column = 1;
        } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            ++fault->column;
        }
    }
}

// The caller's text is `own` bytes of `doc` from `prefix` on; the rest is ours (a fragment's root).
HRESULT Parse(std::string_view doc, const VoiceNameCheck& knowsVoice, std::size_t prefix, std::size_t own, MarkupFault* fault) {
    std::unique_ptr<XML_ParserStruct, ParserDeleter> parser(XML_ParserCreate("UTF-8"));
    if (!parser) return E_OUTOFMEMORY;
    XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
    // Once entity expansion has produced 64 KiB, its output may be at most 20 times the bytes
    // read; a larger expansion fails the parse, which is reported as malformed.
    XML_SetBillionLaughsAttackProtectionMaximumAmplification(parser.get(), 20.0f);
    XML_SetBillionLaughsAttackProtectionActivationThreshold(parser.get(), 64 * 1024);
    Check check{parser.get(), &knowsVoice};
    XML_SetUserData(parser.get(), &check);
    XML_SetElementHandler(
        parser.get(),
        [](void* data, const XML_Char* element, const XML_Char** attributes) {
            static_cast<Check*>(data)->Start(element, attributes);
        },
        [](void* data, const XML_Char*) { --static_cast<Check*>(data)->depth; });
    // An entity that names a file or a URI is refused, never loaded.
    XML_SetEntityDeclHandler(parser.get(), [](void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                              const XML_Char* systemId, const XML_Char*, const XML_Char*) {
        // A system id marks an external entity, whether SYSTEM or PUBLIC; internal entities pass.
        if (systemId) static_cast<Check*>(data)->Refuse();
    });
    // Parse in slices: XML_Parse takes an int length.
    constexpr std::size_t kSlice = 1 << 20;
    std::size_t pos = 0;
    // A do-while makes sure the final call with last set always happens, even for empty input.
    do {
        // Slices of at most 1 MiB keep the int cast in range.
        const std::size_t take = doc.size() - pos < kSlice ? doc.size() - pos : kSlice;
        const bool last = pos + take == doc.size();
        if (XML_Parse(parser.get(), doc.data() + pos, static_cast<int>(take), last) != XML_STATUS_OK) {
            if (fault) {
                // A refusal is located at its own tag; any other error at the parser's current
                // position.
                const XML_Index at = check.refused ? check.refusedAt : XML_GetCurrentByteIndex(parser.get());
                const std::size_t index = at < 0 ? 0 : static_cast<std::size_t>(at);
                // Positions inside the added opening root become 0. Locate stops at the caller's
                // text's end, so an error found only in the closing root lands after the caller's
                // last character.
                Locate(doc.substr(std::min(prefix, doc.size()), own), index > prefix ? index - prefix : 0, fault);
                // A refusal leaves reason as it was.
                if (!check.refused) fault->reason = XML_ErrorString(XML_GetErrorCode(parser.get()));
            }
            return ToHresult(check.refused ? Status::MarkupRefused : Status::MalformedMarkup);
        }
        pos += take;
    } while (pos < doc.size());
    return S_OK;
}

}  // namespace

HRESULT ValidateMarkup(std::string_view utf8, const VoiceNameCheck& knowsVoice, MarkupFault* fault) {
    // A document is parsed whole, with no prefix of ours.
    if (StartsAsDocument(utf8)) return Parse(utf8, knowsVoice, 0, utf8.size(), fault);
    // A fragment: text and elements without one root; checked inside a root of our own.
    std::string doc;
    doc.reserve(utf8.size() + 16);
    static constexpr std::string_view kRoot = "<fragment>";
    doc += kRoot;
    doc += utf8;
    doc += "</fragment>";
    // kRoot.size() and the caller's length let Parse take fault positions back to the caller's own
    // bytes.
    return Parse(doc, knowsVoice, kRoot.size(), utf8.size(), fault);
}

}  // namespace lexavo::sp
