#include "Application.h"

#include <QIcon>
#include <QLocale>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <stdexcept>

namespace {

class Throwing : public QObject
{
public:
    int handled = 0;

    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::User) {
            ++handled;
            throw std::runtime_error("the handler failed");
        }
        return QObject::event(event);
    }
};

} // namespace

class ApplicationTest : public QObject
{
    Q_OBJECT

private slots:
    void escapingExceptionIsShownAndTheProgramCarriesOn()
    {
        Throwing receiver;
        QString shown;
        // The report is modal: read and dismiss it from inside its own loop.
        QTimer::singleShot(0, this, [&] {
            QTRY_VERIFY(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()));
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            shown = box->text();
            box->accept();
        });
        QEvent failing(QEvent::User);
        QApplication::sendEvent(&receiver, &failing);
        QCOMPARE(shown, QString("the handler failed"));

        // Later events are still delivered.
        QTimer::singleShot(0, this, [] {
            QTRY_VERIFY(QApplication::activeModalWidget());
            QApplication::activeModalWidget()->close();
        });
        QApplication::sendEvent(&receiver, &failing);
        QCOMPARE(receiver.handled, 2);
    }

    void carriesItsIconFrom16To256Pixels()
    {
        const auto sizes = QApplication::windowIcon().availableSizes();
        for (int size : {16, 24, 32, 48, 64, 128, 256}) {
            QVERIFY2(sizes.contains(QSize(size, size)), qPrintable(QString::number(size)));
            QCOMPARE(QApplication::windowIcon().pixmap(QSize(size, size)).size(), QSize(size, size));
        }
    }

    void matchesItsLauncher()
    {
        QCOMPARE(QGuiApplication::desktopFileName(), QString("net.pwtrainer.PasswordTypingTrainer"));
    }

    void qtsOwnTextsFollowTheUsersLanguage()
    {
        QVERIFY(installQtTranslations(*qApp, QLocale(QLocale::Russian, QLocale::Russia)));
        QCOMPARE(QCoreApplication::translate("QLineEdit", "&Paste"), QString::fromUtf8("В&ставить"));
    }
};

int main(int argc, char* argv[])
{
    Application app(argc, argv);
    ApplicationTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_application.moc"
