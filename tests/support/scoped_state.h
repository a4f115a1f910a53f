// Guards for process-wide state a test changes: each puts back what it found when the test
// leaves its scope, also when an ASSERT returns early.
#pragma once

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/speech/core/com_runtime.h"
#include "platform/speech/core/settings.h"
#include "platform/speech/core/thread_poster.h"
#include "platform/speech/core/window_messages.h"

namespace lexavo::test {

// An environment variable set (or, with a null value, removed) for the scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_) ::setenv(name_.c_str(), old_->c_str(), 1);
        else ::unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// The object run time initialised on this thread for the scope.
class ScopedCom {
public:
    ScopedCom() { sp::CoInitialize(nullptr); }
    ~ScopedCom() { sp::CoUninitialize(); }
    ScopedCom(const ScopedCom&) = delete;
    ScopedCom& operator=(const ScopedCom&) = delete;
};

// The speech platform's settings for the scope; the defaults afterwards.
class ScopedPlatformSettings {
public:
    explicit ScopedPlatformSettings(sp::PlatformSettings settings) { sp::SetPlatformSettings(std::move(settings)); }
    ~ScopedPlatformSettings() { sp::SetPlatformSettings(std::nullopt); }
    ScopedPlatformSettings(const ScopedPlatformSettings&) = delete;
    ScopedPlatformSettings& operator=(const ScopedPlatformSettings&) = delete;
};

// This thread's poster for the scope; none afterwards.
class ScopedThreadPoster {
public:
    explicit ScopedThreadPoster(std::shared_ptr<sp::ThreadPoster> poster) { sp::SetCurrentThreadPoster(std::move(poster)); }
    ~ScopedThreadPoster() { sp::SetCurrentThreadPoster(nullptr); }
    ScopedThreadPoster(const ScopedThreadPoster&) = delete;
    ScopedThreadPoster& operator=(const ScopedThreadPoster&) = delete;
};

// Where window messages go for the scope; the real sender afterwards.
class ScopedMessageSender {
public:
    explicit ScopedMessageSender(sp::MessageSender sender) { sp::SetMessageSender(std::move(sender)); }
    ~ScopedMessageSender() { sp::SetMessageSender(nullptr); }
    ScopedMessageSender(const ScopedMessageSender&) = delete;
    ScopedMessageSender& operator=(const ScopedMessageSender&) = delete;
};

}  // namespace lexavo::test
