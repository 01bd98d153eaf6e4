#include "ui/FieldPaste.h"

#include "ui/ClipboardReader.h"

#include <QLineEdit>
#include <QPointer>

FieldPaste::FieldPaste(QLineEdit* field, ClipboardReader* reader, std::chrono::milliseconds deadline)
    : QObject(field)
    , m_field(field)
    // Made with the field, before the window has the keyboard: a Wayland
    // compositor tells a reader the selection as the focus comes.
    , m_reader(reader ? reader : ClipboardReader::forPlatform())
{
    m_deadline.setSingleShot(true);
    m_deadline.setInterval(deadline);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        // Whatever comes now would land among what was typed since.
        ++m_serial;
        emit dropped();
    });
}

void FieldPaste::paste(QClipboard::Mode mode, unsigned long timestamp)
{
    const auto serial = ++m_serial;
    m_deadline.start();
    m_reader->read(mode, timestamp, [this, alive = QPointer<FieldPaste>(this), serial](const QString& text) {
        if (!alive || serial != m_serial)
            return;
        m_deadline.stop();
        // As Qt pastes: nothing leaves a field without a selection as it is.
        if (!text.isEmpty() || m_field->hasSelectedText())
            m_field->insert(text);
    });
}
