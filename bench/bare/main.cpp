// The reference for the benchmarks: the least a Qt Widgets program with one
// line edit can be, in a window of the trainer's size.
#include <QApplication>
#include <QLineEdit>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare-window"));
    window.setFixedSize(598, 146);
    auto* edit = new QLineEdit(&window);
    edit->setGeometry(141, 51, 199, 19);
    edit->setFocus();
    window.show();
    return app.exec();
}
