// The limit for the benchmarks: the trainer's window with nothing behind
// it. The same controls at the same places (as fitted at 96 dpi), with the
// same captions, fonts, colours and control outlines, built from code, and
// no more: no trainer, no key times, no accessibility mends, no fitting, no
// icon. A completed attempt shows what ours shows, its time, the list of
// the best ten and the average, and empties the field; the time is the
// event loop's, the list a plain string list.
#include "ui/Contrast.h"
#include "ui/ControlStyle.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QPushButton>
#include <QStringListModel>
#include <QWidget>

#include <algorithm>

namespace {

QLabel* label(QWidget* window, const char* text, QRect geometry, bool figure)
{
    auto* made = new QLabel(QString::fromUtf8(text), window);
    made->setGeometry(geometry);
    QFont font(QStringLiteral("Liberation Sans"), 10);
    font.setBold(figure);
    made->setFont(font);
    made->setTextFormat(Qt::PlainText);
    if (figure) {
        // The trainer's green, as dark as the window's colour needs.
        auto colours = made->palette();
        colours.setColor(QPalette::WindowText,
                         readableOn(QColor(0, 128, 0), window->palette().color(QPalette::Window)));
        made->setPalette(colours);
    }
    return made;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    app.setFont(QFont(QStringLiteral("Liberation Sans"), 8));
    QWidget window(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    window.setWindowTitle(QStringLiteral("same-content-window"));
    window.setFixedSize(598, 146);
    auto colours = QApplication::palette(&window);
    colours.setColor(QPalette::Window, colours.color(QPalette::Button));
    window.setPalette(colours);
    window.setAutoFillBackground(true);

    label(&window, "Эталонная строка:", {14, 28, 116, 16}, false);
    label(&window, "Тренажерное поле:", {14, 53, 117, 16}, false);
    label(&window, "Средняя скорость (символы/сек.):", {13, 82, 237, 17}, true)->setAlignment(Qt::AlignCenter);
    auto* time = label(&window, "", {346, 53, 39, 16}, true);
    auto* average = label(&window, "", {250, 82, 74, 16}, true);
    auto* box = new QCheckBox(QString::fromUtf8("не показывать"), &window);
    box->setGeometry(141, 8, 96, 14);
    auto* reference = new QLineEdit(&window);
    reference->setGeometry(141, 26, 199, 19);
    auto* training = new QLineEdit(&window);
    training->setGeometry(141, 51, 199, 19);
    auto* list = new QListView(&window);
    list->setGeometry(448, 6, 129, 135);
    list->setUniformItemSizes(true);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    auto* exit = new QPushButton(QString::fromUtf8("Выход"), &window);
    exit->setGeometry(13, 115, 103, 20);
    exit->setAutoDefault(true);
    for (QWidget* control : std::initializer_list<QWidget*>{box, reference, training, list})
        control->setStyle(controlStyle());
    QObject::connect(exit, &QPushButton::clicked, &window, &QWidget::close);

    QStringListModel best;
    list->setModel(&best);
    QList<qint64> times;
    QElapsedTimer started;
    const auto timeText = [](qint64 ms) {
        return QStringLiteral("%1:%2").arg(ms / 1000).arg(ms % 1000, 3, 10, QChar(u'0'));
    };
    QObject::connect(training, &QLineEdit::textChanged, &window, [&](const QString& text) {
        if (text.isEmpty())
            started.invalidate();
        else if (!started.isValid())
            started.start();
        if (text.isEmpty() || text != reference->text())
            return;
        const qint64 ms = started.elapsed();
        const auto at = std::lower_bound(times.begin(), times.end(), ms);
        const int row = int(at - times.begin());
        if (at == times.end() || *at != ms) {
            times.insert(at, ms);
            best.insertRows(row, 1);
            best.setData(best.index(row), timeText(ms));
            if (times.size() > 10) {
                times.removeLast();
                best.removeRows(10, 1);
            }
        }
        list->setCurrentIndex(best.index(row));
        double sum = 0;
        for (const qint64 each : times)
            sum += double(each);
        time->setText(timeText(ms));
        const double perSecond = double(text.size()) * double(times.size()) * 1000 / std::max(sum, 1.0);
        average->setText(QLocale().toString(perSecond, 'f', 2));
        training->clear();
    });

    reference->setFocus();
    window.move(268, 283);
    window.show();
    return app.exec();
}
