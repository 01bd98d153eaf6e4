#include "uMain.h"

#include "ui_uMain.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QProxyStyle>
#include <QStyledItemDelegate>

namespace {

constexpr QChar kMaskChar = u'*';
constexpr int kListItemHeight = 13;
constexpr Qt::InputMethodHints kSensitiveHints = Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase;

// Masked fields show '*' rather than the style's bullet, and never flash the
// last typed character.
class FieldStyle final : public QProxyStyle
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

// Ten entries fit the list's height without a scroll bar.
class FixedHeightDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), kListItemHeight};
    }
};

// Captions laid out for another font may need more room here: grow to the
// text, never shrink below the layout's box.
void growToFitText(QWidget* widget)
{
    const auto needed = widget->sizeHint().width();
    if (needed > widget->width())
        widget->resize(needed, widget->height());
}

} // namespace

TfMain::TfMain(trainer::EventClock::Source monotonic, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , ui(std::make_unique<Ui::TfMain>())
    , m_fieldStyle(std::make_unique<FieldStyle>())
    , m_trainer(QLocale().decimalPoint())
    , m_clock(std::move(monotonic))
{
    ui->setupUi(this);
    setFixedSize(size());
    // The window wears the button-face colour, as a dialog does. Changing
    // the colour rather than the background role keeps the labels' own text
    // colour in force.
    auto dialogColours = palette();
    dialogColours.setColor(QPalette::Window, dialogColours.color(QPalette::Button));
    setPalette(dialogColours);
    setAutoFillBackground(true);

    for (auto* field : {ui->E1, ui->E2})
        field->setStyle(m_fieldStyle.get());
    ui->LBTopResult->setItemDelegate(new FixedHeightDelegate(ui->LBTopResult));
    ui->LBTopResult->setModel(&m_trainer.bestTimes());
    ui->LBTopResult->setSelectionModel(m_trainer.bestTimes().selectionModel());
    for (auto* widget : std::initializer_list<QWidget*>{ui->Label1, ui->Label2, ui->ChkBIsPassword})
        growToFitText(widget);

    ui->E1->installEventFilter(this);
    ui->E2->installEventFilter(this);
    connect(ui->ChkBIsPassword, &QCheckBox::toggled, this, &TfMain::ChkBIsPasswordClick);
    connect(ui->SpTBXButton1, &QPushButton::clicked, this, &TfMain::SpTBXButton1Click);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { focusMoved(now); });

    ui->E1->setFocus();
    FormCreate();
}

TfMain::~TfMain()
{
    // Hiding the window on its way out moves the focus; by then the members
    // are gone, so stop listening first.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    // The controls outlive the members: let go of the model and the style
    // before the trainer and the style themselves go.
    ui->LBTopResult->setModel(nullptr);
    for (auto* field : {ui->E1, ui->E2})
        field->setStyle(nullptr);
}

bool TfMain::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->E1 && event->type() == QEvent::Drop && !m_inE1) {
        // A drop edits the reference without giving it the focus: count it
        // as entering and leaving the field, so a changed reference still
        // empties the list.
        E1_Enter();
        static_cast<QObject*>(ui->E1)->event(event);
        E1_Exit();
        return true;
    }
    if (watched == ui->E2) {
        switch (event->type()) {
        case QEvent::KeyPress:
            return E2_Key(static_cast<QKeyEvent*>(event));
        case QEvent::InputMethod:
            return E2_InputMethod(static_cast<QInputMethodEvent*>(event));
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool TfMain::E2_Key(QKeyEvent* event)
{
    E2_KeyDown(event->key());
    if (event->text().isEmpty())
        return false;
    // The key's own time, not the moment this handler runs.
    const auto tick = m_clock.tickOf(event->timestamp());
    return E2_KeyPress(event->text(), tick) == KeyFate::KeepOut;
}

bool TfMain::E2_InputMethod(QInputMethodEvent* event)
{
    if (event->commitString().isEmpty())
        return false;
    if (E2_KeyPress(event->commitString(), m_clock.tickOf(0)) == KeyFate::Apply)
        return false;
    // Keep the committed text out, but let the field finish its composition.
    QInputMethodEvent withoutCommit(event->preeditString(), event->attributes());
    withoutCommit.setCommitString({}, event->replacementStart(), event->replacementLength());
    QCoreApplication::sendEvent(ui->E2, &withoutCommit);
    return true;
}

void TfMain::E2_KeyDown(int key)
{
    if (trainer::Trainer::E2_KeyDown(key))
        ui->E2->clear();
}

TfMain::KeyFate TfMain::E2_KeyPress(const QString& typed, trainer::Tick tick)
{
    const auto time = m_trainer.E2_KeyPress(ui->E2->text(), typed, ui->E1->text(), tick);
    if (!time)
        return KeyFate::Apply;
    ui->LTime->setText(*time);
    growToFitText(ui->LTime);
    // The completing key must not land in the field that starts the next
    // attempt.
    ui->E2->clear();
    ui->LAvgSpeed->setText(AvgSpeed());
    growToFitText(ui->LAvgSpeed);
    return KeyFate::KeepOut;
}

void TfMain::focusMoved(QWidget* now)
{
    // Focus leaving for another window, a popup such as the field's own
    // context menu, or nowhere (the window was deactivated) is not moving
    // between the controls.
    if (!now || now->window() != this)
        return;
    if (now == ui->E1 && !m_inE1) {
        m_inE1 = true;
        E1_Enter();
    } else if (now != ui->E1 && m_inE1) {
        m_inE1 = false;
        E1_Exit();
    }
}

void TfMain::E1_Enter()
{
    m_trainer.E1_Enter(ui->E1->text());
}

void TfMain::E1_Exit()
{
    m_trainer.E1_Exit(ui->E1->text());
}

QString TfMain::AvgSpeed() const
{
    return m_trainer.AvgSpeed(ui->E1->text());
}

void TfMain::ChkBIsPasswordClick()
{
    const auto mode = ui->ChkBIsPassword->isChecked() ? QLineEdit::Password : QLineEdit::Normal;
    for (auto* field : {ui->E1, ui->E2}) {
        field->setEchoMode(mode);
        // Switching the echo mode drops these hints, but the reference is a
        // password even when it is shown.
        field->setInputMethodHints(field->inputMethodHints() | kSensitiveHints);
    }
}

void TfMain::FormCreate()
{
    ChkBIsPasswordClick();
    ui->LAvgSpeed->clear();
    ui->LTime->clear();
}

void TfMain::SpTBXButton1Click()
{
    close();
}
