// The inputs of a batch: text files and documents named one by one, or every one in a folder
// (.txt and the documents' extensions), each rendered into a file of the same name in the
// output folder ("ch1.txt" → "out/ch1.flac"), or a book into its chapters' files.
#pragma once

#include <string>
#include <vector>

namespace lexavo::say {

struct BatchItem {
    std::string input;   // the text file
    std::string output;  // the audio file it is rendered into; empty when it cannot be
    std::string fault;   // why it cannot be, for the one line that reports it
};

// `names` are files or folders (a folder gives its .txt files and documents, any case, by name, not its
// subfolders; a link in it is a fault, while a file named here may be a link);
// `extension` the output format's, without the dot. Two inputs that would write the same
// file both get a fault instead, so that neither overwrites the other.
std::vector<BatchItem> BatchItems(const std::vector<std::string>& names, const std::string& outputFolder,
                                  const std::string& extension);

}  // namespace lexavo::say
