// 纠正读音… in the text box's context menu: the selected word's reading as the Mandarin voices
// give it now, a reading typed in its place (toned pinyin, with tone marks or digits, or text
// to read instead), heard with 试听, and kept with 保存 in the program's pronunciation list,
// which the next reading and file take. The lists' skipped lines are shown here too.
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/main_window.h"
#include "app/program.h"
#include "tts/reading.h"
#include "tts/speaker.h"

namespace lexavo::app {
namespace {

using runtime::Runtime;

// A list's fault as the window says it.
QString FaultText(const std::string& fault) {
    if (fault.find("not toned pinyin") != std::string::npos)
        return QStringLiteral("拼音的每个音节都要带声调：写数字 1 到 5（5 为轻声），或写声调符号，如 zēng。");
    if (fault.find("no reading") != std::string::npos || fault.find("no tab or space") != std::string::npos)
        return QStringLiteral("请写出新的读法。");
    if (fault.find("longer than") != std::string::npos) return QStringLiteral("词语或读法太长了。");
    if (fault.find("control") != std::string::npos || fault.find("tab") != std::string::npos)
        return QStringLiteral("读法里不能有制表符、换行或控制字符。");
    if (fault.find("UTF-8") != std::string::npos) return QStringLiteral("读法里有无法识别的字符。");
    return QString::fromStdString(fault);
}

class CorrectReadingDialog final : public QDialog {
public:
    CorrectReadingDialog(QWidget* parent, const std::string& word, tts::Speaker* speaker)
        : QDialog(parent), word_(word), speaker_(speaker) {
        setObjectName("correctReading");
        setWindowTitle(QStringLiteral("纠正读音"));
        auto* layout = new QVBoxLayout(this);  // owned by the dialog
        now_.setObjectName("now");
        now_.setText(QStringLiteral("“%1”现在读作：%2").arg(QString::fromStdString(word), QString::fromStdString(tts::MandarinReading(word))));
        now_.setTextFormat(Qt::PlainText);
        reading_.setObjectName("reading");
        reading_.setPlaceholderText(QStringLiteral("带声调的拼音，如 zēng guó fān 或 zeng1 guo2 fan1；也可以写要改读的文字"));
        reading_.setMinimumWidth(460);
        fault_.setObjectName("fault");
        fault_.setTextFormat(Qt::PlainText);
        fault_.setStyleSheet(QStringLiteral("color: #B00020;"));
        layout->addWidget(&now_);
        layout->addWidget(&reading_);
        layout->addWidget(&fault_);
        const std::vector<std::string> problems = tts::PronunciationProblems();
        if (!problems.empty()) {
            problemsLabel_.setText(QStringLiteral("读音表里这些行被跳过了："));
            QString lines;
            for (const auto& p : problems) lines += QString::fromStdString(p) + "\n";
            problems_.setObjectName("problems");
            problems_.setReadOnly(true);
            problems_.setPlainText(lines.trimmed());
            problems_.setMaximumHeight(96);
            layout->addWidget(&problemsLabel_);
            layout->addWidget(&problems_);
        }
        QPushButton* preview = buttons_.addButton(QStringLiteral("试听"), QDialogButtonBox::ActionRole);
        preview->setObjectName("preview");
        QPushButton* save = buttons_.addButton(QStringLiteral("保存"), QDialogButtonBox::AcceptRole);
        save->setObjectName("save");
        buttons_.addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
        layout->addWidget(&buttons_);
        connect(preview, &QPushButton::clicked, this, [this] { Preview(); });
        connect(save, &QPushButton::clicked, this, [this] { Save(); });
        connect(&buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    }

private:
    std::string Reading() const { return reading_.text().trimmed().toStdString(); }
    // The fault of the typed reading, shown; true when there is none.
    bool Check() {
        const auto fault = tts::PronunciationFault(word_, Reading());
        fault_.setText(fault ? FaultText(*fault) : QString());
        return !fault;
    }
    void Preview() {
        if (Check() && speaker_) tts::PreviewPronunciation(*speaker_, word_, Reading());
    }
    void Save() {
        if (!Check()) return;
        if (const sp::HRESULT hr = tts::AddPronunciation(Runtime::Current().RunDirectory(), word_, Reading()); sp::FAILED(hr)) {
            fault_.setText(QStringLiteral("无法写入读音表 pronunciations.txt：") + QString::fromStdString(sp::StatusMessage(hr)));
            return;
        }
        accept();
    }

    std::string word_;
    tts::Speaker* speaker_;
    QLabel now_, fault_, problemsLabel_;
    QLineEdit reading_;
    QPlainTextEdit problems_;
    QDialogButtonBox buttons_;
};

}  // namespace

void OnCorrectReading() {
    auto& rt = Runtime::Current();
    auto* box = qobject_cast<QPlainTextEdit*>(rt.Widget(kMainWindow, kTextBox));
    if (!box) return;
    // A selection across lines holds U+2029 where they break: a word has none.
    const QString selected = box->textCursor().selectedText().trimmed();
    if (selected.isEmpty() || selected.contains(QChar(0x2029)) || selected.contains('\n')) {
        rt.ShowMessage("请先在文本框里选中要纠正读音的词语（一行之内）。");
        return;
    }
    CorrectReadingDialog dialog(rt.Widget(kMainWindow, 0), selected.toStdString(), Speech().SpeakerOf(SpeechObject()));
    dialog.exec();
}

void AddCorrectReading() {
    Runtime::Current().AddContextMenuEntry(kMainWindow, kTextBox, "纠正读音…", "", &OnCorrectReading);
}

}  // namespace lexavo::app
