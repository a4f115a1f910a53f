// lexavo-say -f INPUT... -o FOLDER: each input into an audio file of its own, and a book (an
// input of two chapters or more) into a file per chapter, tagged, with a playlist. A file
// already made from the same text and settings is skipped; --shard K/N renders only its share.
#pragma once

#include <string>

#include "tools/lexavo-say/options.h"
#include "tts/speaker.h"

namespace lexavo::say {

// `voice` names the voice chosen (its description), part of what makes each file what it is.
int RenderBatch(tts::Speaker& speaker, const Options& o, const std::string& voice);

// --chapters: how each input is read: its title and author, and its chapters with their length.
int PrintChapters(const Options& o);

}  // namespace lexavo::say
