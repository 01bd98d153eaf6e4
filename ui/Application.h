#pragma once

#include "ui/Accessibility.h"
#include "ui/KeyTimeStamper.h"
#include "ui/MaskedComposer.h"

#include <QApplication>

class QIcon;
class QLocale;

// The application object: Qt's own texts in the user's language, every key
// with its window system's timestamp, dead keys and Compose composed in
// masked fields, no masked key told to a screen reader's key listeners,
// and no exception from an event handler ever
// takes the program down.
class Application final : public QApplication
{
    Q_OBJECT

public:
    Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

private:
    bool deliver(QObject* receiver, QEvent* event);

    KeyTimeStamper m_keyTimeStamper;
    MaskedComposer m_composer;
    accessibility::MaskedKeys m_maskedKeys;
};

// Installs Qt's translations for the locale; false when none are found.
bool installQtTranslations(QCoreApplication& app, const QLocale& locale);

// The application icon in every size it is drawn at.
QIcon applicationIcon();
