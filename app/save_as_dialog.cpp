/*
 * Asks in a modal form for the save's path, audio format and subtitle kind, and keeps asking until
 * the user cancels or settles on a path. Changing the format rewrites the typed path's extension,
 * and the file chooser's suffix and filter set the format back. AskWhereToSave reopens the same
 * dialog, with its fields as they were, after an empty or dot-leading name or a declined
 * replacement.
 */
#include "app/save_as_dialog.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <vector>

#include "tts/speaker.h"
#include "tts/subtitles/subtitle_formats.h"

namespace lexavo::app {
namespace {

// One row of the subtitles combo box; a row without a format means no subtitle file.
struct SubtitleChoice {
    const char* label;
    std::optional<tts::SubtitleFormat> format;
};
// The combo box is filled from this array in order, and Subtitles reads it back by the same index.
const SubtitleChoice kSubtitleChoices[] = {
    {"不生成字幕", std::nullopt},
    {"SRT 字幕（.srt）", tts::SubtitleFormat::SubRip},
    {"WebVTT 字幕（.vtt）", tts::SubtitleFormat::WebVtt},
    {"LRC 歌词（.lrc，每个字词都有时间）", tts::SubtitleFormat::Lrc},
};

// `path` with the extension `extension` in place of an audio format's, or added.
QString WithExtension(const QString& path, const std::string& extension) {
    const QFileInfo info(path);
    QString base = path;
    // The suffix and its dot are cut only when the name counts as audio: with "mp3", "a/b.wav"
    // becomes "a/b.mp3", while a name not taken as audio keeps its suffix and gets ".mp3" after
    // it.
    if (tts::IsAudioFileName(path.toStdString())) base.chop(info.suffix().size() + 1);
    return base + "." + QString::fromStdString(extension);
}

class SaveAsDialog final : public QDialog {
public:
    // The format list is read once; the combo rows and every later index refer to this copy.
    SaveAsDialog(QWidget* parent, const QString& suggested) : QDialog(parent), formats_(tts::FileFormats()) {
        setWindowTitle(QStringLiteral("另存为"));
        file_.setObjectName("file");
        file_.setText(suggested);
        file_.setMinimumWidth(420);
        browse_.setObjectName("browse");
        browse_.setText(QStringLiteral("浏览…"));
        format_.setObjectName("format");
        for (const auto& f : formats_)
            format_.addItem(QString::fromStdString(f.name + "（." + f.extension + "）"));
        subtitles_.setObjectName("subtitles");
        for (const auto& c : kSubtitleChoices) subtitles_.addItem(QString::fromUtf8(c.label));
        auto* row = new QHBoxLayout;  // owned by the form
        row->addWidget(&file_);
        row->addWidget(&browse_);
        auto* form = new QFormLayout(this);  // owned by the dialog
        form->addRow(QStringLiteral("文件："), row);
        form->addRow(QStringLiteral("格式："), &format_);
        form->addRow(QStringLiteral("字幕："), &subtitles_);
        buttons_.addButton(QDialogButtonBox::Save)->setText(QStringLiteral("保存"));
        buttons_.button(QDialogButtonBox::Save)->setObjectName("save");
        buttons_.addButton(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
        form->addRow(&buttons_);
        connect(&buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(&buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
        // Qt reports -1 when the combo box has no current item, which is skipped before indexing
        // formats_.
        connect(&format_, &QComboBox::currentIndexChanged, this, [this](int i) {
            if (i >= 0) file_.setText(WithExtension(file_.text(), formats_[static_cast<std::size_t>(i)].extension));
        });
        connect(&browse_, &QPushButton::clicked, this, [this] { Browse(); });
    }

    // The clamp to 0 keeps an index of -1 from reading before the list.
    std::string Format() const { return formats_[static_cast<std::size_t>(std::max(0, format_.currentIndex()))].extension; }
    // The audio file's path: as typed, the chosen format's extension made sure of.
    QString AudioPath() const {
        const QString typed = file_.text().trimmed();
        // A path already ending in an audio extension is kept as it is, even when it differs from
        // the chosen format.
        return tts::IsAudioFileName(typed.toStdString()) ? typed : WithExtension(typed, Format());
    }
    std::optional<tts::SubtitleFormat> Subtitles() const {
        return kSubtitleChoices[std::max(0, subtitles_.currentIndex())].format;
    }

private:
    void Browse() {
        QString filters;
        for (const auto& f : formats_)
            filters += QString::fromStdString((filters.isEmpty() ? "" : ";;") + f.name + " (*." + f.extension + ")");
        // Preselects the chosen format's filter, so the chooser opens on it.
        QString selected = QString::fromStdString(formats_[static_cast<std::size_t>(format_.currentIndex())].name + " (*." + Format() + ")");
        // Replacing is asked once, when 保存 is pressed.
        const QString chosen = QFileDialog::getSaveFileName(this, QStringLiteral("另存为"), AudioPath(), filters, &selected,
                                                            QFileDialog::DontConfirmOverwrite);
        if (chosen.isEmpty()) return;
        // A format is taken when the file's suffix matches its extension, ignoring case, or the
        // filter left selected names it; when several match, the last one in the list wins.
        for (std::size_t i = 0; i < formats_.size(); ++i)
            if (QFileInfo(chosen).suffix().compare(QString::fromStdString(formats_[i].extension), Qt::CaseInsensitive) == 0 ||
                selected.contains("*." + QString::fromStdString(formats_[i].extension) + ")"))
                format_.setCurrentIndex(static_cast<int>(i));
        file_.setText(tts::IsAudioFileName(chosen.toStdString()) ? chosen : WithExtension(chosen, Format()));
    }

    std::vector<tts::FileFormat> formats_;
    QLineEdit file_;
    QPushButton browse_;
    QComboBox format_, subtitles_;
    QDialogButtonBox buttons_;
};

// Whether the user lets the files that are there be replaced; true when none is.
bool MayReplace(QWidget* parent, const std::vector<QString>& paths) {
    QStringList there;
    for (const QString& p : paths)
        if (QFileInfo::exists(p)) there << QFileInfo(p).fileName();
    if (there.isEmpty()) return true;
    QMessageBox box(QMessageBox::Question, QStringLiteral("另存为"),
                    QStringLiteral("“%1”已经存在。要替换它吗？").arg(there.join(QStringLiteral("”和“"))),
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setTextFormat(Qt::PlainText);  // a file's name is shown as typed
    box.button(QMessageBox::Yes)->setText(QStringLiteral("替换"));
    box.button(QMessageBox::No)->setText(QStringLiteral("取消"));
    // No is the default, so pressing Enter keeps the existing file.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

}  // namespace

std::optional<SaveChoice> AskWhereToSave(QWidget* parent, const std::string& folder, const std::string& name) {
    // The suggestion uses the first format, matching the combo box's first row.
    SaveAsDialog dialog(parent, QString::fromStdString(folder + "/" + name + "." + tts::FileFormats().front().extension));
    for (;;) {
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        const QString audio = dialog.AudioPath();
        // An empty path, or a name such as ".wav" that is only an extension, reopens the dialog.
        if (audio.isEmpty() || QFileInfo(audio).fileName().startsWith('.')) continue;  // no name yet: asked again
        SaveChoice choice{audio.toStdString(), {}};
        if (const auto subtitles = dialog.Subtitles()) {
            const QFileInfo info(audio);
            // Only the last suffix is dropped: "a/b.c.wav" gives "a/b.c." followed by the subtitle
            // extension.
            choice.subtitlesPath = (info.path() + "/" + info.completeBaseName() + "." + tts::ExtensionOf(*subtitles)).toStdString();
        }
        std::vector<QString> paths{audio};
        if (!choice.subtitlesPath.empty()) paths.push_back(QString::fromStdString(choice.subtitlesPath));
        // Declining loops back to the same dialog rather than returning nothing.
        if (MayReplace(&dialog, paths)) return choice;
    }
}

}  // namespace lexavo::app
