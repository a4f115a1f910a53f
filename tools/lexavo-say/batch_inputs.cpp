/*
 * Expands named files and folders into batch items, keeping the order in which they were named. A
 * folder gives its text files and documents sorted by path, and its links and special files become
 * faults. Each item without a fault is then given an output path from its stem. Every item whose
 * path clashes with another's is faulted.
 */
#include "tools/lexavo-say/batch_inputs.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

#include "platform/speech/text/text_codec.h"
#include "tools/lexavo-say/messages.h"
#include "tts/books.h"

namespace lexavo::say {
namespace fs = std::filesystem;

std::vector<BatchItem> BatchItems(const std::vector<std::string>& names, const std::string& outputFolder,
                                  const std::string& extension) {
    std::vector<BatchItem> items;
    for (const auto& name : names) {
        std::error_code ec;
        // is_directory follows links, so a link to a folder is expanded; any other name is passed
        // on as a file unchecked.
        if (!fs::is_directory(name, ec)) {
            items.push_back({name, {}, {}});
            continue;
        }
        std::vector<BatchItem> texts;
        for (const auto& entry : fs::directory_iterator(name, ec)) {
            // Text files and documents; any other file in the folder is not the batch's.
            const std::string name = entry.path().filename().string();
            // The extension is lowercased first, so "CH1.TXT" counts.
            if (sp::AsciiLower(entry.path().extension().string()) != ".txt" && !tts::IsBookFileName(name)) continue;
            // The folder's own files only: a link may lead anywhere (/proc/self/environ).
            std::error_code typeError;
            // This check comes first because is_regular_file follows links and would accept them.
            if (entry.is_symlink(typeError)) texts.push_back({entry.path().string(), {}, Say("a link, not a file of the folder: not read")});
            else if (entry.is_regular_file(typeError)) texts.push_back({entry.path().string(), {}, {}});
            else if (!entry.is_directory(typeError))  // a pipe, a device, a socket: named, never opened
                texts.push_back({entry.path().string(), {}, Say("not a regular file (a device, a pipe or a socket): not read")});
        }
        // If listing failed, the folder becomes one fault and any texts gathered so far are
        // dropped.
        if (ec) {
            items.push_back({name, {}, Say("cannot list the folder: {}", {StatusText(sp::HresultFromErrno(ec.value()))})});
            continue;
        }
        if (texts.empty()) items.push_back({name, {}, Say("the folder holds no text file or document")});
        std::sort(texts.begin(), texts.end(), [](const BatchItem& a, const BatchItem& b) { return a.input < b.input; });
        for (auto& text : texts) items.push_back(std::move(text));
    }
    std::map<std::string, std::vector<std::size_t>> byOutput;
    for (std::size_t i = 0; i < items.size(); ++i) {
        BatchItem& item = items[i];
        if (!item.fault.empty()) continue;
        const fs::path stem = fs::path(item.input).stem();
        // "." and ".." give themselves as stems, and a path ending in a slash gives an empty stem.
        if (stem.empty() || stem == "." || stem == "..") {
            item.fault = Say("no file name to name its audio after");
            continue;
        }
        // "ch1.txt" in "out" with "flac" gives "out/ch1.flac", and so does "ch1.epub".
        item.output = (fs::path(outputFolder) / stem).string() + "." + extension;
        byOutput[item.output].push_back(i);
    }
    // Every item that shares a path gets the fault, the first included: "a/ch1.txt" and
    // "b/ch1.txt" both lose "out/ch1.flac".
    for (const auto& [output, sharing] : byOutput) {
        if (sharing.size() < 2) continue;
        for (std::size_t i : sharing) {
            items[i].fault = Say("another input would also be written to {}", {output});
            items[i].output.clear();
        }
    }
    return items;
}

}  // namespace lexavo::say
