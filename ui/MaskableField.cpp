#include "MaskableField.h"

#include <QAccessible>
#include <QProxyStyle>

namespace {

constexpr QChar kMaskChar = u'*';
constexpr Qt::InputMethodHints kSensitiveHints = Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase;

class MaskStyle final : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        switch (hint) {
        case SH_LineEdit_PasswordCharacter:
            return kMaskChar.unicode();
        case SH_LineEdit_PasswordMaskDelay:
            return 0;
        default:
            return QProxyStyle::styleHint(hint, option, widget, returnData);
        }
    }
};

} // namespace

MaskableField::MaskableField(QWidget* parent)
    : QLineEdit(parent)
    , m_style(std::make_unique<MaskStyle>())
{
    setStyle(m_style.get());
    setInputMethodHints(inputMethodHints() | kSensitiveHints);
}

MaskableField::~MaskableField()
{
    setStyle(nullptr);
}

void MaskableField::setMasked(bool masked)
{
    if (masked == isMasked())
        return;
    setEchoMode(masked ? Password : Normal);
    // Switching the echo mode drops these.
    setInputMethodHints(inputMethodHints() | kSensitiveHints);
    // Qt 6.4 announces no change of the echo mode, and assistive technology
    // keeps the field's old role. A new accessible object has the new one.
    if (auto* old = QAccessible::queryAccessibleInterface(this)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(old));
        if (hasFocus()) {
            QAccessibleEvent focus(this, QAccessible::Focus);
            QAccessible::updateAccessibility(&focus);
        }
    }
}

QVariant MaskableField::inputMethodQuery(Qt::InputMethodQuery query) const
{
    return inputMethodQuery(query, {});
}

QVariant MaskableField::inputMethodQuery(Qt::InputMethodQuery query, QVariant argument) const
{
    const auto answer = QLineEdit::inputMethodQuery(query, std::move(argument));
    if (!isMasked())
        return answer;
    switch (query) {
    case Qt::ImSurroundingText:
    case Qt::ImCurrentSelection:
    case Qt::ImTextBeforeCursor:
    case Qt::ImTextAfterCursor:
        return QString();
    case Qt::ImCursorPosition:
    case Qt::ImAnchorPosition:
    case Qt::ImAbsolutePosition:
        return 0;
    default:
        return answer;
    }
}
