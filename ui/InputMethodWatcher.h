#pragma once

#include <QAbstractNativeEventFilter>
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>

// Whether the input method Qt hands keys to is still there. Qt's ibus
// frontend (6.4.2 and 6.8.2) sends each key to ibus-daemon over its own
// connection and drops every key whose answer is an error; once the daemon
// has gone (killed, crashed), every later key is answered so: of 3 keys
// typed after a kill, none reached a field on X11 and at most one on
// Wayland (sway; measured on Debian 12 and 13, a plain QLineEdit too). While
// that connection is lost, the fields take no input method and keys go in
// as they are; once the frontend has connected to a daemon again (it does
// by itself as a new daemon writes its address), they take it again. Not
// reported upstream; the frontend's connection is known by its name, which
// a later Qt may change: check this again with each. A key the daemon held
// as it went is lost all the same: the frontend drops it unseen.
class InputMethodWatcher final : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    // The application's watcher, made at the first call, of the
    // connection Qt's ibus frontend makes.
    static InputMethodWatcher* instance();
    // A watcher of the D-Bus connection named connectionName. It stops
    // filtering native events as it goes (the filter's own destructor),
    // also once the application has gone.
    explicit InputMethodWatcher(const QString& connectionName, QObject* parent = nullptr);

    // False while the input method's connection is lost.
    bool isAvailable() const { return m_available; }

    // How often a lost connection is looked for anew.
    static constexpr std::chrono::milliseconds kLookAgain{250};

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    void availableChanged(bool available);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void check();

private:
    void setAvailable(bool available);

    QString m_name;
    // The connection of that name seen last; held, so that a new one is
    // told from it.
    QDBusConnection m_connection;
    bool m_available = true;
    QTimer m_lookAgain;
};
