// Makes a file the voice's output, in the format of the voice's current output.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/speech/core/sapi.h"
#include "platform/speech/text/text_codec.h"

namespace lexavo::test {

// Binds a file stream at `path` in the voice's current format and makes it the output.
inline sp::ComPtr<sp::ISpStream> BindFileOutput(sp::ISpVoice* voice, const std::string& path) {
    sp::ComPtr<sp::ISpStreamFormat> current;
    EXPECT_EQ(voice->GetOutputStream(current.Put()), sp::S_OK);
    sp::GUID id;
    sp::WAVEFORMATEX* wfx = nullptr;
    EXPECT_EQ(current->GetFormat(&id, &wfx), sp::S_OK);
    sp::ComPtr<sp::ISpStream> stream;
    EXPECT_EQ(sp::CoCreateInstance(sp::CLSID_SpStream, nullptr, 7, sp::IID_ISpStream, reinterpret_cast<void**>(stream.Put())), sp::S_OK);
    EXPECT_EQ(stream->BindToFile(sp::Utf8ToUtf16(path).c_str(), sp::SPFM_CREATE_ALWAYS, &id, wfx, sp::SPFEI_ALL_EVENTS), sp::S_OK);
    sp::CoTaskMemFree(wfx);
    EXPECT_EQ(voice->SetOutput(stream.Get(), sp::TRUE), sp::S_OK);
    return stream;
}

}  // namespace lexavo::test
