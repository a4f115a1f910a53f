/*
 * Implements the six control kinds as Qt widgets that also serve the Component interface. Each
 * GetProperty or SetProperty handles its own property numbers and returns false for any other
 * number, or for a value holding the wrong variant alternative. CreateControl makes a widget from
 * its kind name. WindowEx is the skin. InstallSkins calls AttachToWindow on each skin, which
 * removes the native frame, adds a TitleBar and then filters the window's events. On the window's
 * first Show the filter records the design geometry, and on every Resize it stretches the anchored
 * children; TitleBar handles dragging and its own maximize.
 */
#include "platform/controls/controls.h"

#include <algorithm>

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <QToolButton>
#include <QWheelEvent>
#include <QWindow>

namespace lexavo::controls {
namespace {

// Succeeds only when the variant holds an int32; any other alternative leaves *out untouched, so
// the caller's SetProperty refuses the value.
bool AsInt(const PropertyValue& v, std::int32_t* out) {
    if (const auto* i = std::get_if<std::int32_t>(&v)) return *out = *i, true;
    return false;
}
// Succeeds only for the std::string alternative, read as UTF-8 by QString::fromStdString.
bool AsText(const PropertyValue& v, QString* out) {
    if (const auto* s = std::get_if<std::string>(&v)) return *out = QString::fromStdString(*s), true;
    return false;
}
// Goes back to a std::string as UTF-8, the form AsText reads.
PropertyValue Text(const QString& s) { return s.toStdString(); }

}  // namespace

// A component without commands refuses every command number.
bool Component::Command(int, const std::vector<PropertyValue>&) { return false; }

// dynamic_cast gives nullptr for a widget of any other class.
Component* AsComponent(QWidget* widget) { return dynamic_cast<Component*>(widget); }

// Kind names match exactly, case included; an unknown name gives nullptr.
QWidget* CreateControl(const QString& kind, QWidget* parent) {
    if (kind == "LabelEx") return new LabelEx(parent);
    if (kind == "ButtonEx") return new ButtonEx(parent);
    if (kind == "SliderbarEx") return new SliderbarEx(parent);
    if (kind == "EditboxEx") return new EditboxEx(parent);
    if (kind == "ComboboxEx") return new ComboboxEx(parent);
    if (kind == "WindowEx") return new WindowEx(parent);
    return nullptr;
}

LabelEx::LabelEx(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setTextFormat(Qt::PlainText);  // captions show data such as paths, never markup
    // Selectable with the mouse, for copying a path; the keyboard's Tab order is unchanged.
    setTextInteractionFlags(Qt::TextSelectableByMouse);
}

// The width is the contents rect less the margin on both sides. A caption that fits comes back as
// text() itself, so paintEvent and UpdateToolTip can compare the two to learn whether it was
// elided.
QString LabelEx::ShownText() const {
    const int width = contentsRect().width() - 2 * margin();
    if (fontMetrics().horizontalAdvance(text()) <= width) return text();
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, width);
}

void LabelEx::paintEvent(QPaintEvent* event) {
    const QString shown = ShownText();
    // A caption that fits is painted by QLabel as usual.
    if (shown == text()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    // Draws the elided text in the same inset rect that ShownText measured, with the label's
    // alignment, palette and enabled state.
    style()->drawItemText(&painter, contentsRect().adjusted(margin(), margin(), -margin(), -margin()),
                          static_cast<int>(alignment()), option.palette, isEnabled(), shown, foregroundRole());
}

// A new width can change the eliding, so the tooltip is worked out again once the base class has
// applied the size.
void LabelEx::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    UpdateToolTip();
}

// Empty while the caption fits, the whole caption while it is elided.
void LabelEx::UpdateToolTip() { setToolTip(ShownText() == text() ? QString() : text()); }

bool LabelEx::GetProperty(int number, PropertyValue* value) const {
    if (number != kCaption) return false;
    *value = Text(text());
    return true;
}

bool LabelEx::SetProperty(int number, const PropertyValue& value) {
    QString s;
    if (number != kCaption || !AsText(value, &s)) return false;
    setText(s);
    // Only a label that has an accessible name gives its caption as the description.
    if (!accessibleName().isEmpty()) setAccessibleDescription(s);
    UpdateToolTip();
    return true;
}

ButtonEx::ButtonEx(QWidget* parent) : QPushButton(parent) {}

void ButtonEx::keyPressEvent(QKeyEvent* event) {
    // The keypad's Enter comes with the keypad modifier, and presses as the main Enter does.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

bool ButtonEx::GetProperty(int number, PropertyValue* value) const {
    if (number == kCaption) *value = Text(text());
    else if (number == kDisabled) *value = std::int32_t{isEnabled() ? 0 : 1};
    else return false;
    return true;
}

bool ButtonEx::SetProperty(int number, const PropertyValue& value) {
    QString s;
    std::int32_t i;
    if (number == kCaption && AsText(value, &s)) setText(s);
    else if (number == kDisabled && AsInt(value, &i)) setEnabled(i == 0);
    else return false;
    return true;
}

SliderbarEx::SliderbarEx(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    setRange(-100, 100);
    setSingleStep(1);
    setPageStep(10);
}

bool SliderbarEx::GetProperty(int number, PropertyValue* value) const {
    if (number != kPosition) return false;
    *value = std::int32_t{this->value()};
    return true;
}

bool SliderbarEx::SetProperty(int number, const PropertyValue& value) {
    std::int32_t i;
    if (number != kPosition || !AsInt(value, &i)) return false;
    // QSlider clamps to the range set in the constructor: 250 becomes 100, and -300 becomes -100.
    setValue(i);
    return true;
}

EditboxEx::EditboxEx(QWidget* parent) : QPlainTextEdit(parent) {}

void EditboxEx::Zoom(qreal points) {
    QFont f = font();
    // At 72 points, Zoom(1) clamps 73 back to 72.
    const qreal size = std::clamp(f.pointSizeF() + points, kSmallestPoints, kLargestPoints);
    // The size equals the current one there, so no font is set.
    if (size == f.pointSizeF()) return;
    f.setPointSizeF(size);
    setFont(f);
}

void EditboxEx::wheelEvent(QWheelEvent* event) {
    if (!(event->modifiers() & Qt::ControlModifier)) {
        // A part turn made without Ctrl is dropped, so it cannot add to a later zoom.
        wheelEighths_ = 0;
        QPlainTextEdit::wheelEvent(event);
        return;
    }
    // A notch is 120 eighths of a degree; touchpads send less at a time.
    wheelEighths_ += event->angleDelta().y();
    // Division truncates toward zero, so both directions keep their remainder: 180 eighths give
    // one step and 60 left over, -180 give -1 and -60.
    const int steps = wheelEighths_ / 120;
    wheelEighths_ -= steps * 120;
    if (steps) Zoom(steps);
    // Accepted, so the wheel turn that zooms does not also scroll.
    event->accept();
}

void EditboxEx::keyPressEvent(QKeyEvent* event) {
    // Ctrl++ on keyboards where + needs Shift, and Ctrl+= where it does not.
    const bool control = event->modifiers() & Qt::ControlModifier;
    // matches() covers the platform's own zoom keys; the key checks cover keyboards that lack
    // them.
    if (event->matches(QKeySequence::ZoomIn) || (control && (event->key() == Qt::Key_Equal || event->key() == Qt::Key_Plus))) {
        Zoom(1);
        return;
    }
    if (event->matches(QKeySequence::ZoomOut) || (control && event->key() == Qt::Key_Minus)) {
        Zoom(-1);
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

bool EditboxEx::GetProperty(int number, PropertyValue* value) const {
    if (number != kText) return false;
    // A multi-line box hands its lines out separated by CR LF.
    QString s = toPlainText();
    // "a\nb" is handed out as "a\r\nb".
    s.replace(QChar('\n'), QStringLiteral("\r\n"));
    *value = Text(s);
    return true;
}

bool EditboxEx::SetProperty(int number, const PropertyValue& value) {
    QString s;
    if (number != kText || !AsText(value, &s)) return false;
    // The reverse, so text round-trips through the two properties; a lone CR is kept.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    setPlainText(s);
    return true;
}

ComboboxEx::ComboboxEx(QWidget* parent) : QComboBox(parent) {}

bool ComboboxEx::GetProperty(int number, PropertyValue* value) const {
    if (number == kSelectedIndex) *value = std::int32_t{currentIndex()};
    else if (number == kCurrentText) *value = Text(currentText());
    else return false;
    return true;
}

bool ComboboxEx::SetProperty(int number, const PropertyValue& value) {
    std::int32_t i;
    QString s;
    // An index out of range clears the selection rather than reaching QComboBox.
    if (number == kSelectedIndex && AsInt(value, &i)) setCurrentIndex(i >= 0 && i < count() ? i : -1);
    else if (number == kCurrentText && AsText(value, &s)) setCurrentIndex(findText(s, Qt::MatchExactly));
    else return false;
    return true;
}

bool ComboboxEx::Command(int command, const std::vector<PropertyValue>& args) {
    // args[0] stands for the control itself; the position is the 2nd, the text the 6th.
    if (command != kAddEntry || args.size() < 6) return false;
    std::int32_t position = -1;
    QString text;
    // The results are ignored: a position of the wrong type stays -1 and appends, and text of the
    // wrong type stays empty.
    AsInt(args[1], &position);
    AsText(args[5], &text);
    // Adding an entry selects nothing: the selection is the program's to make.
    const int selected = currentIndex();
    // A negative position, or one past the end, appends; a position equal to count() appends
    // through insertItem.
    if (position < 0 || position > count()) addItem(text);
    else insertItem(position, text);
    if (selected < 0) setCurrentIndex(-1);
    return true;
}

// The title bar the skin draws across the top of its window.
class TitleBar : public QWidget {
public:
    explicit TitleBar(QWidget* window) : QWidget(window) {
        setObjectName("titleBar");
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, QColor(0x2B, 0x57, 0x9A));
        p.setColor(QPalette::WindowText, Qt::white);
        setPalette(p);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(36, 0, 4, 0);
        layout->setSpacing(2);
        title_ = new QLabel(this);
        title_->setObjectName("title");
        title_->setTextFormat(Qt::PlainText);
        QFont f = title_->font();
        f.setPixelSize(16);
        title_->setFont(f);
        layout->addWidget(title_, 1);
        // Each button's object name, accessible name and tooltip take the Chinese word given here,
        // and its face shows the glyph.
        minimize_ = AddButton(layout, "最小化", "—");
        maximize_ = AddButton(layout, "最大化", "□");
        close_ = AddButton(layout, "关闭", "✕");
        connect(minimize_, &QToolButton::clicked, window, &QWidget::showMinimized);
        // Without a frame the window manager may not maximize the window, so the skin
        // fills the screen's work area itself and remembers the place to go back to.
        connect(maximize_, &QToolButton::clicked, window, [this, window] {
            // A valid normalPlace_ means this bar has maximized the window, so the click restores
            // it.
            if (normalPlace_.isValid()) {
                window->setGeometry(normalPlace_);
                normalPlace_ = QRect();
            } else {
                normalPlace_ = window->geometry();
                // availableGeometry leaves out the parts of the screen taken by panels and task
                // bars.
                window->setGeometry(window->screen()->availableGeometry());
            }
        });
        connect(close_, &QToolButton::clicked, window, &QWidget::close);
    }

    void SetTitle(const QString& t) { title_->setText(t); }

protected:
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        // The cursor's offset from the frame's corner. Pressing at (500,300) on a window at
        // (400,280) gives (100,20); moving to (600,350) then puts the window at (500,330).
        dragFrom_ = e->globalPosition().toPoint() - window()->frameGeometry().topLeft();
        dragging_ = true;
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        // There is no drag while maximized, so the place to go back to stays true.
        if (dragging_ && !normalPlace_.isValid()) window()->move(e->globalPosition().toPoint() - dragFrom_);
    }
    void mouseReleaseEvent(QMouseEvent*) override { dragging_ = false; }
    // A double click toggles just as the maximize button does.
    void mouseDoubleClickEvent(QMouseEvent*) override { maximize_->click(); }

private:
    QToolButton* AddButton(QHBoxLayout* layout, const char* name, const char* glyph) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromUtf8(name));
        b->setAccessibleName(QString::fromUtf8(name));
        b->setToolTip(QString::fromUtf8(name));
        b->setText(QString::fromUtf8(glyph));
        b->setAutoRaise(true);
        b->setFixedSize(36, 28);
        b->setStyleSheet("QToolButton { color: white; border: none; } QToolButton:hover { background: #3C6DB8; }");
        layout->addWidget(b);
        return b;
    }

    QLabel* title_;
    QToolButton* minimize_;
    QToolButton* maximize_;
    QToolButton* close_;
    QPoint dragFrom_;
    bool dragging_ = false;
    QRect normalPlace_;  // valid while maximized
};

WindowEx::WindowEx(QWidget* parent) : QWidget(parent) {}

bool WindowEx::GetProperty(int, PropertyValue*) const { return false; }
bool WindowEx::SetProperty(int, const PropertyValue&) { return false; }

// A title set before AttachToWindow is kept in title_ and applied there.
void WindowEx::SetTitle(const QString& title) {
    title_ = title;
    if (titleBar_) titleBar_->SetTitle(title);
    if (window_) window_->setWindowTitle(title);
}

void InstallSkins(QWidget* window) {
    // Each WindowEx found anywhere under the window is attached.
    for (WindowEx* skin : window->findChildren<WindowEx*>()) skin->AttachToWindow();
}

void WindowEx::AttachToWindow() {
    QWidget* w = window();
    // Returns when the skin is itself the top-level window or is already attached to it, so
    // calling again adds no second title bar.
    if (w == this || w == window_) return;
    // Moving to another window stops filtering the old one.
    if (window_) window_->removeEventFilter(this);
    window_ = w;
    // Changing the flags re-creates the native window at the origin; keep the stored place.
    const QRect place = w->geometry();
    w->setWindowFlag(Qt::FramelessWindowHint, true);
    w->setGeometry(place);
    w->setWindowTitle(title_);
    // The bar is a child of the window, not of the skin.
    titleBar_ = new TitleBar(w);
    titleBar_->SetTitle(title_);
    titleBar_->setGeometry(0, 0, w->width(), kTitleBarHeight);
    // The bar goes under the other children and the skin above them, so the skin paints over the
    // bar.
    titleBar_->lower();
    raise();
    w->installEventFilter(this);
}

bool WindowEx::eventFilter(QObject* watched, QEvent* e) {
    // Taken once: designSize_ is no longer empty after the first Show, so the recorded design
    // stays fixed.
    if (watched == window_ && e->type() == QEvent::Show && designSize_.isEmpty()) {
        designSize_ = window_->size();
        for (QWidget* child : window_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            child->setProperty("designGeometry", child->geometry());
    }
    if (watched == window_ && e->type() == QEvent::Resize) {
        if (titleBar_) titleBar_->setGeometry(0, 0, window_->width(), kTitleBarHeight);
        // A resize before the first Show does nothing here, since ApplyAnchors needs designSize_.
        ApplyAnchors();
    }
    return QWidget::eventFilter(watched, e);
}

void WindowEx::ApplyAnchors() {
    if (!window_ || designSize_.isEmpty()) return;
    // Growth is measured from the design size, not from the previous size, so changes never add
    // up.
    const int dx = window_->width() - designSize_.width();
    const int dy = window_->height() - designSize_.height();
    for (QWidget* child : window_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        const QString anchors = child->property("anchors").toString();
        const QRect design = child->property("designGeometry").toRect();
        // Children without anchors, or added after the first Show, keep their geometry; the title
        // bar has no anchors.
        if (anchors.isEmpty() || design.isNull()) continue;
        QRect g = design;
        const bool left = anchors.contains("left"), right = anchors.contains("right");
        const bool top = anchors.contains("top"), bottom = anchors.contains("bottom");
        // A window designed at 400x300 and now 500 wide gives dx 100: a child at x 10 and 380
        // wide, anchored "left,right", becomes 480 wide, and one anchored only "right" moves to x
        // 110. contains() matches substrings.
        if (left && right) g.setWidth(design.width() + dx);
        else if (right) g.moveLeft(design.left() + dx);
        if (top && bottom) g.setHeight(design.height() + dy);
        else if (bottom) g.moveTop(design.top() + dy);
        child->setGeometry(g);
    }
}

void WindowEx::paintEvent(QPaintEvent*) {
    // The window's icon: a speaker with two sound waves.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(Qt::white);
    const QPointF body[] = {{3, 9}, {8, 9}, {13, 4}, {13, 20}, {8, 15}, {3, 15}};
    p.drawPolygon(body, 6);
    p.setBrush(Qt::NoBrush);
    // Angles are in sixteenths of a degree: each arc spans from -60 to +60 degrees and opens to
    // the right.
    p.drawArc(QRectF(11, 7, 6, 10), -60 * 16, 120 * 16);
    p.drawArc(QRectF(11, 3, 11, 18), -60 * 16, 120 * 16);
}

}  // namespace lexavo::controls
