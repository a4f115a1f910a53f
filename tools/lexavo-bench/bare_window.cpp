// The floor for the program's start: a bare Qt window loading the same window definition,
// with no speech platform and no controls of ours behind it. scripts/measure-startup
// measures both and prints the program's start against it.
#include <QApplication>
#include <QFile>
#include <QUiLoader>
#include <QWidget>

#include <memory>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QFile definition(QCoreApplication::applicationDirPath() + "/MainWindow.ui");
    if (!definition.open(QIODevice::ReadOnly)) return 1;
    QUiLoader loader;
    const std::unique_ptr<QWidget> window(loader.load(&definition));
    if (!window) return 1;
    window->setWindowTitle("LexavoV1.0");  // the program's title, which the measure looks for
    window->show();
    return app.exec();
}
