#include "platform/speech/core/status.h"

#include <cerrno>
#include <cstdio>

#include "platform/speech/core/ui_language.h"

namespace lexavo::sp {

HRESULT HresultFromErrno(int err) {
    switch (err) {
        case 0: return S_OK;
        case ENOENT: return ToHresult(Status::FileNotFound);
        case ENOTDIR: return ToHresult(Status::PathNotFound);
        case EACCES:
        case EPERM:
        case ETXTBSY: return E_ACCESSDENIED;
        case EROFS: return ToHresult(Status::WriteProtected);
        case EISDIR: return ToHresult(Status::IsAFolder);
        case EEXIST: return ToHresult(Status::FileExists);
        case EFBIG: return ToHresult(Status::FileTooLarge);
        case EIO: return ToHresult(Status::ReadFault);
        case ENOSPC:
        case EDQUOT: return ToHresult(Status::DiskFull);
        case ENAMETOOLONG:
        case EILSEQ: return ToHresult(Status::InvalidName);
        case ENOMEM: return E_OUTOFMEMORY;
        case EINVAL: return E_INVALIDARG;
        default: return E_FAIL;
    }
}

std::string TextFileLimitText() { return std::to_string(kMaxTextFileBytes >> 20) + " MiB"; }

MessageLanguage UserMessageLanguage() {
    // The primary language is the id's low ten bits; 0x04 is Chinese in every territory.
    return (GetUserDefaultUILanguage() & 0x3FF) == 0x04 ? MessageLanguage::Chinese : MessageLanguage::English;
}

namespace {

// The same outcomes as StatusMessage's, in Chinese; empty for a code without its own sentence.
std::string ChineseStatusMessage(HRESULT hr) {
    switch (static_cast<Status>(hr)) {
        case Status::Ok: return "成功";
        case Status::False: return "成功，无事可做";
        case Status::NotImplemented: return "尚未实现";
        case Status::NoInterface: return "不支持该接口";
        case Status::NullPointer: return "必需的指针为空";
        case Status::Fail: return "未指明的失败";
        case Status::OutOfMemory: return "内存不足";
        case Status::InvalidArg: return "参数无效";
        case Status::AccessDenied: return "没有权限";
        case Status::FileNotFound: return "文件不存在";
        case Status::PathNotFound: return "文件夹不存在";
        case Status::WriteProtected: return "文件系统是只读的";
        case Status::ReadFault: return "输入/输出错误";
        case Status::FileExists: return "已有同名文件";
        case Status::DiskFull: return "磁盘已满";
        case Status::InvalidName: return "文件名无效";
        case Status::FileTooLarge: return "文件超出了文件系统允许的大小";
        case Status::NoUnicodeTranslation: return "文本无法转换";
        case Status::NoAggregation: return "不支持聚合";
        case Status::ClassNotRegistered: return "类未注册（语音引擎不可用）";
        case Status::NotInitialized: return "本线程尚未初始化语音平台";
        case Status::SpUninitialized: return "对象尚未初始化";
        case Status::SpAlreadyInitialized: return "对象已经初始化";
        case Status::SpUnsupportedFormat: return "不支持的音频格式";
        case Status::SpInvalidFlags: return "标志无效";
        case Status::SpNotFound: return "找不到所要的语音或值";
        case Status::MalformedMarkup: return "标记格式错误";
        case Status::AudioUnavailable: return "音频输出不可用";
        case Status::EngineFailed: return "语音引擎出错";
        case Status::IsAFolder: return "这是一个文件夹";
        case Status::NotARegularFile: return "这不是普通文件（而是设备、管道或套接字）";
        case Status::ReadOnlyFile: return "文件是只读的";
        case Status::DanglingLink: return "这是指向不存在文件的链接";
        case Status::WaveTooLong: return "音频超出了 WAV 文件能容纳的长度（4 GiB）";
        case Status::TextFileTooLarge: return "文本文件大于 " + TextFileLimitText();
        case Status::AudioTimedOut: return "声音服务器没有及时应答";
        case Status::EncoderFailed: return "音频编码器出错";
        case Status::SameFileTwice: return "音频文件与它旁边的文件同名";
        case Status::ScriptNotReadable: return "该语音读不了文本中的某种文字，也无法转交其他语音：请选择该语言的语音";
        case Status::RenderWorkerKilled: return "一个渲染进程在完成自己那一部分之前被终止（例如被信号终止）";
        case Status::RenderWorkerStalled: return "一个渲染进程太久没有进展，已被停止";
        case Status::UntrustedLink: return "这是其他用户在共享文件夹（如 /tmp）中建立的链接，不予跟随";
        case Status::TextHoldsNul: return "不是文本文件：含有 NUL 字节";
        case Status::TextNotUtf8: return "不是文本文件：不是 UTF-8 编码";
        case Status::Aborted: return "朗读在结束前被停止";
        case Status::DocumentMalformed: return "文档已损坏，或不是其扩展名所说的那种文件";
        case Status::DocumentEncrypted: return "文档受密码或加密保护";
        case Status::DocumentTooLarge: return "文档解压后过大（可能是压缩炸弹）";
        case Status::DocumentUnsafePath: return "文档中有通向其外部的路径（如 ..）";
        case Status::DocumentMissingPart: return "文档缺少它自己列出的部分";
        case Status::DocumentLinksOutside: return "文档要从外部取得内容（外部链接），不予读取";
        case Status::UnknownTextEncoding: return "无法判断文本的编码（不是 UTF-8、UTF-16、GB18030/GBK 或 Big5）";
        case Status::NotADocument: return "不是能朗读的文档（文本、EPUB、DOCX、ODT、HTML、Markdown 或 PDF）";
        case Status::MarkupRefused:
            return "标记引用了文本之外的内容（音频、URI、未知的语音，或过长、过深的标签），或要求超过十分钟的静音";
    }
    return {};
}

}  // namespace

std::string StatusMessage(HRESULT hr, MessageLanguage language) {
    if (language == MessageLanguage::Chinese)
        if (std::string chinese = ChineseStatusMessage(hr); !chinese.empty()) return chinese;
    switch (static_cast<Status>(hr)) {
        case Status::Ok: return "success";
        case Status::False: return "success, nothing to do";
        case Status::NotImplemented: return "not implemented";
        case Status::NoInterface: return "interface not supported";
        case Status::NullPointer: return "a required pointer is null";
        case Status::Fail: return "unspecified failure";
        case Status::OutOfMemory: return "out of memory";
        case Status::InvalidArg: return "invalid argument";
        case Status::AccessDenied: return "access denied";
        case Status::FileNotFound: return "file not found";
        case Status::PathNotFound: return "the folder does not exist";
        case Status::WriteProtected: return "the file system is read-only";
        case Status::ReadFault: return "an input/output error";
        case Status::FileExists: return "a file of that name exists";
        case Status::DiskFull: return "the disk is full";
        case Status::InvalidName: return "the file name is not valid";
        case Status::FileTooLarge: return "the file is larger than the file system allows";
        case Status::NoUnicodeTranslation: return "text cannot be converted";
        case Status::NoAggregation: return "aggregation not supported";
        case Status::ClassNotRegistered: return "class not registered (the speech engine is not available)";
        case Status::NotInitialized: return "the speech platform is not initialised on this thread";
        case Status::SpUninitialized: return "the object is not initialised";
        case Status::SpAlreadyInitialized: return "the object is already initialised";
        case Status::SpUnsupportedFormat: return "unsupported audio format";
        case Status::SpInvalidFlags: return "invalid flags";
        case Status::SpNotFound: return "the voice or value asked for was not found";
        case Status::MalformedMarkup: return "malformed markup";
        case Status::AudioUnavailable: return "the audio output is not available";
        case Status::EngineFailed: return "the speech engine failed";
        case Status::IsAFolder: return "it is a folder";
        case Status::NotARegularFile: return "it is not a regular file (a device, a pipe or a socket)";
        case Status::ReadOnlyFile: return "the file is read-only";
        case Status::DanglingLink: return "it is a link to a file that does not exist";
        case Status::WaveTooLong: return "the audio is longer than a wave file can hold (4 GiB)";
        case Status::TextFileTooLarge: return "the text file is larger than " + TextFileLimitText();
        case Status::AudioTimedOut: return "the sound server did not answer in time";
        case Status::EncoderFailed: return "the audio encoder failed";
        case Status::SameFileTwice: return "the audio and the file beside it have the same name";
        case Status::ScriptNotReadable:
            return "the voice cannot read a script of the text, nor hand it to another voice: choose a voice for its language";
        case Status::RenderWorkerKilled: return "a render worker was killed (by a signal, say) before it finished its part";
        case Status::RenderWorkerStalled: return "a render worker made no progress for too long and was stopped";
        case Status::UntrustedLink:
            return "it is a link another user made in a shared folder (like /tmp); it is not followed";
        case Status::TextHoldsNul: return "not a text file: it holds NUL bytes";
        case Status::TextNotUtf8: return "not a text file: it is not UTF-8";
        case Status::Aborted: return "speaking was stopped before its end";
        case Status::DocumentMalformed: return "the document is damaged, or not the kind of file its name says";
        case Status::DocumentEncrypted: return "the document is protected by a password or encryption";
        case Status::DocumentTooLarge: return "the document unpacks to too much (a zip bomb?)";
        case Status::DocumentUnsafePath: return "the document holds a path leading outside it (..)";
        case Status::DocumentMissingPart: return "the document lacks a part it lists";
        case Status::DocumentLinksOutside: return "the document pulls content from outside itself (an external link); it is not read";
        case Status::UnknownTextEncoding: return "the text's encoding cannot be told (it is not UTF-8, UTF-16, GB18030/GBK or Big5)";
        case Status::NotADocument: return "not a document that can be read aloud (text, EPUB, DOCX, ODT, HTML, Markdown or PDF)";
        case Status::MarkupRefused:
            return "the markup reaches outside the text (audio, a URI, an unknown voice, or a tag too long or too deep) or asks for more than ten minutes of silence";
    }
    char buf[48];
    std::snprintf(buf, sizeof buf, language == MessageLanguage::Chinese ? "错误 0x%08X" : "error 0x%08X", static_cast<unsigned>(hr));
    return buf;
}

}  // namespace lexavo::sp
