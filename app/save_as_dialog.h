// 另存为: where the text's audio goes, in which format, and whether subtitles go beside it.
#pragma once

#include <optional>
#include <string>

class QWidget;

namespace lexavo::app {

struct SaveChoice {
    std::string audioPath;      // ends in the chosen format's extension
    std::string subtitlesPath;  // beside it, ending in the subtitles' extension; empty for none
};

// Asks the user, suggesting `folder`/`name` in the first format; nothing when they cancel or
// decline to replace a file that is there. The dialog's parts are named "file", "browse",
// "format", "subtitles" and "save", for tests.
std::optional<SaveChoice> AskWhereToSave(QWidget* parent, const std::string& folder, const std::string& name);

}  // namespace lexavo::app
