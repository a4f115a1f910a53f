// The program: its run-time configuration, start routine, exit callback and handlers.
#pragma once

#include "platform/runtime/runtime.h"
#include "tts/speech_client.h"

namespace lexavo::app {

// Libraries, window definitions and handlers of the program.
runtime::Config ProgramConfig();

// Creates the speech object, loads MainWindow and runs the message loop.
int StartRoutine();
// Destructs the speech object and frees its record.
void SpeechExitCallback();

// The one speech object of the process and the client that enters its operations.
tts::ETextToSpeech* SpeechObject();
const tts::SpeechClient& Speech();

void OnMainWindowCreated();
// Ctrl+Enter plays or stops, Ctrl+S generates, F1 opens the usage notes, Escape stops.
void AddKeyboardShortcuts();
// A text file dropped on the text box is read into it.
void AddFileDrop();
// 另存为… by Ctrl+Shift+S and in the text box's context menu.
void AddSaveAs();
// 纠正读音… in the text box's context menu, for the selected word.
void AddCorrectReading();
void OnCorrectReading();
void OnUsageNotesClick();
void OnPlayStopClick();
void OnRateChange();
void OnGenerateClick();

}  // namespace lexavo::app
