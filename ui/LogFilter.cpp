#include "ui/LogFilter.h"

#include <QMutex>
#include <QMutexLocker>

#include <cstring>

namespace {

// Qt's bridge warns in its default category, with these words (Qt 6.4 and
// 6.8 alike).
constexpr QLatin1String kBridge{"QSpiApplication::"};
constexpr QLatin1String kBridgeBus{"Accessibility encountered a DBus error:"};
// A key listener's answer that did not come in time: the key went on.
constexpr QLatin1String kLateAnswer{"org.freedesktop.DBus.Error.NoReply"};
// The answer that came after: nothing was waiting for it.
constexpr QLatin1String kAnswerAfter{"with no queued key called"};

QtMessageHandler qtHandler = nullptr;
LogFilter filter;
// Messages come from any thread.
QMutex filterLock;

void filtered(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    {
        const QMutexLocker locker(&filterLock);
        if (!filter.passes(type, context.category, message))
            return;
    }
    qtHandler(type, context, message);
}

} // namespace

bool LogFilter::passes(QtMsgType type, const char* category, const QString& message)
{
    if (type != QtWarningMsg || !category || std::strcmp(category, "default") != 0)
        return true;
    const bool bridge = message.startsWith(kBridge);
    if (!bridge && !message.startsWith(kBridgeBus))
        return true;
    if (bridge && (message.contains(kLateAnswer) || message.contains(kAnswerAfter)))
        return false;
    if (m_printedOnce.contains(message))
        return false;
    m_printedOnce.insert(message);
    return true;
}

void LogFilter::install()
{
    qtHandler = qInstallMessageHandler(filtered);
}
