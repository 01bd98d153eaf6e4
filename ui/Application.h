#pragma once

#include "ui/KeyTimeStamper.h"

#include <QApplication>

class QIcon;
class QLocale;

// The application object: Qt's own texts in the user's language, every key
// with its window system's timestamp, and no exception from an event
// handler ever takes the program down.
class Application final : public QApplication
{
    Q_OBJECT

public:
    Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

private:
    KeyTimeStamper m_keyTimeStamper;
};

// Installs Qt's translations for the locale; false when none are found.
bool installQtTranslations(QCoreApplication& app, const QLocale& locale);

// The application icon in every size it is drawn at.
QIcon applicationIcon();
