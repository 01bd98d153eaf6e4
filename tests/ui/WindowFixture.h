#pragma once

#include "ui/ColourScheme.h"
#include "ui/uMain.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// WCAG 2's contrast of two colours, from 1 to 21, worked out here on its own.
inline double contrast(const QColor& a, const QColor& b)
{
    const auto luminance = [](const QColor& colour) {
        const auto linear = [](float channel) {
            return channel <= 0.03928F ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
    };
    const double first = luminance(a);
    const double second = luminance(b);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

// How well the edge of rect (the outermost ring of its pixels in image)
// stands out from background: the median of the ring's contrasts, so that
// a rounded corner's faint pixels do not decide it.
inline double edgeContrast(const QImage& image, const QRect& rect, const QColor& background)
{
    const qreal scale = image.devicePixelRatio();
    const QRect ring(QPoint(qRound(rect.left() * scale), qRound(rect.top() * scale)),
                     QSize(qRound(rect.width() * scale), qRound(rect.height() * scale)));
    std::vector<double> seen;
    for (int x = ring.left(); x <= ring.right(); ++x) {
        seen.push_back(contrast(image.pixelColor(x, ring.top()), background));
        seen.push_back(contrast(image.pixelColor(x, ring.bottom()), background));
    }
    for (int y = ring.top() + 1; y < ring.bottom(); ++y) {
        seen.push_back(contrast(image.pixelColor(ring.left(), y), background));
        seen.push_back(contrast(image.pixelColor(ring.right(), y), background));
    }
    std::nth_element(seen.begin(), seen.begin() + std::ptrdiff_t(seen.size() / 2), seen.end());
    return seen[seen.size() / 2];
}

// A dark desktop's colours, as a dark theme sets them.
inline QPalette darkPalette()
{
    QPalette dark(QColor(53, 53, 53));
    dark.setColor(QPalette::Base, QColor(42, 42, 42));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    dark.setColor(QPalette::ButtonText, QColor(230, 230, 230));
    return dark;
}

// A desktop the window is tried on: its style (empty: as it is) and palette.
struct Desktop
{
    const char* name;
    QString style;
    QPalette palette;
};

// As it is, Fusion's light colours, a dark theme's, and the dark colours
// the window wears when the desktop asks for dark with a light theme.
inline QList<Desktop> desktops()
{
    return {{"default", QString(), QApplication::palette()},
            {"Fusion", "Fusion", std::unique_ptr<QStyle>(QStyleFactory::create("Fusion"))->standardPalette()},
            {"dark", "Fusion", darkPalette()},
            {"dark scheme over a light theme", "Fusion", fallbackDarkPalette()}};
}

// A key's text and the window system's timestamp its event carries.
struct Typed
{
    QString text;
    ulong timestamp;
};

// A real window under test, its clock set by the test, and the ways a user
// reaches its controls.
class WindowFixture
{
protected:
    void openWindow()
    {
        m_window = std::make_unique<TfMain>();
        activate(m_window.get());
    }

    // The window anew, under another style (empty: as it is) and palette,
    // which closeWindow() takes back.
    void openWindowWith(const QString& style, const QPalette& palette)
    {
        closeWindow();
        m_desktop = {QApplication::style()->name(), QApplication::palette()};
        if (!style.isEmpty())
            QApplication::setStyle(style);
        QApplication::setPalette(palette);
        openWindow();
    }

    void closeWindow()
    {
        m_window.reset();
        if (m_desktop) {
            QApplication::setStyle(m_desktop->first);
            QApplication::setPalette(m_desktop->second);
            m_desktop.reset();
        }
    }

    // Another window takes the activation from ours, or gives it back.
    void activate(QWidget* window)
    {
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
    }

    std::optional<std::pair<QString, QPalette>> m_desktop;
    std::unique_ptr<TfMain> m_window;

    template <typename T>
    T* control(const char* name)
    {
        auto* found = m_window->findChild<T*>(QString::fromLatin1(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }
    // The window's controls: not a message's window of its own, nor the
    // screen reader's announcements, which draw nothing.
    QList<QWidget*> layoutControls()
    {
        auto controls = m_window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        controls.removeIf([](const QWidget* widget) {
            return widget->isWindow() || widget->objectName() == "announcement";
        });
        return controls;
    }

    // Each control inside the window, and no two of them overlapping.
    void verifyControlsApart()
    {
        const auto controls = layoutControls();
        for (auto* a : controls) {
            QVERIFY(m_window->rect().contains(a->geometry()));
            for (auto* b : controls)
                QVERIFY2(a == b || !a->geometry().intersects(b->geometry()),
                         qPrintable(a->objectName() + " overlaps " + b->objectName()));
        }
    }

    QLineEdit* e1() { return control<QLineEdit>("E1"); }
    QLineEdit* e2() { return control<QLineEdit>("E2"); }
    QListView* list() { return control<QListView>("LBTopResult"); }
    QString timeShown() { return control<QLabel>("LTime")->text(); }
    QString averageShown() { return control<QLabel>("LAvgSpeed")->text(); }

    QStringList entries()
    {
        QStringList rows;
        auto* model = list()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            rows << model->index(row, 0).data().toString();
        return rows;
    }

    int selectedRow()
    {
        const auto selected = list()->selectionModel()->selectedIndexes();
        return selected.isEmpty() ? -1 : selected.first().row();
    }

    // A key event as the window system delivers it: its text and its own
    // timestamp.
    static void press(QWidget* target, int key, const QString& text, ulong timestamp,
                      Qt::KeyboardModifiers modifiers = {}, quint32 nativeModifiers = 0)
    {
        QKeyEvent down(QEvent::KeyPress, key, modifiers, 0, 0, nativeModifiers, text);
        down.setTimestamp(timestamp);
        QApplication::sendEvent(target, &down);
        QKeyEvent up(QEvent::KeyRelease, key, modifiers, 0, 0, nativeModifiers, text);
        up.setTimestamp(timestamp);
        QApplication::sendEvent(target, &up);
    }

    static void typeStamped(QWidget* target, const QList<Typed>& keys)
    {
        for (const auto& key : keys)
            press(target, Qt::Key_unknown, key.text, key.timestamp);
    }

    // The layout is drawn for 120 pixels per inch; the window stands at 96.
    static QRect atOurDpi(const QRect& laidOut)
    {
        const auto scaled = [](int figure) { return qRound(figure * 0.8); };
        return {scaled(laidOut.x()), scaled(laidOut.y()), scaled(laidOut.width()), scaled(laidOut.height())};
    }

    // Types text key by key, each key stamped with its tick.
    static void typeAt(QWidget* target, const QString& text, const QList<trainer::Tick>& ticks)
    {
        Q_ASSERT(text.size() == ticks.size());
        for (qsizetype i = 0; i < text.size(); ++i)
            press(target, Qt::Key_unknown, text[i], ticks[i]);
    }

    void enterReference(const QString& reference)
    {
        e1()->setFocus(Qt::TabFocusReason);
        e1()->setText(reference);
        e2()->setFocus(Qt::TabFocusReason);
    }

    // The reference "abc" with one time in the list; the training field has
    // the focus.
    void listOneTimeForAbc()
    {
        enterReference("abc");
        typeAt(e2(), "abc", {0, 10, 20});
        QCOMPARE(entries(), QStringList{"0:020"}); // callers: stop when this failed
    }

    // One attempt at a two-character reference lasting the given time.
    void attempt(const QString& reference, trainer::Tick elapsed)
    {
        Q_ASSERT(reference.size() == 2);
        typeAt(e2(), reference, {1000, 1000 + elapsed});
    }

};
