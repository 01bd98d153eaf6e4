#include "ui/uMain.h"

#include "ui_uMain.h"

#include "trainer/Spoken.h"
#include "trainer/Texts.h"
#include "ui/Accessibility.h"
#include "ui/Announcer.h"
#include "ui/CapsLockSource.h"
#include "ui/Contrast.h"
#include "ui/ControlStyle.h"
#include "ui/DesktopColourScheme.h"
#include "ui/FieldNotice.h"
#include "ui/FitText.h"
#include "ui/KeyTimeStamper.h"
#include "ui/MaskedComposer.h"
#include "ui/ReferenceValidator.h"

#include <QApplication>
#include <QCheckBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QScreen>
#include <QStyledItemDelegate>

#include <limits>
#include <utility>

namespace {

// Ten entries fill the list's height without a scroll bar.
constexpr int kListRows = 10;

class FixedHeightDelegate final : public QStyledItemDelegate
{
public:
    FixedHeightDelegate(int height, QObject* parent)
        : QStyledItemDelegate(parent)
        , m_height(height)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), m_height};
    }

private:
    int m_height;
};

// Breeze's box is taller than the layout's row for it, which would cut off
// its top and bottom edges: the row grows about its middle to hold it.
void holdIndicator(QCheckBox* box)
{
    QStyleOptionButton option;
    option.initFrom(box);
    const int missing = box->style()->pixelMetric(QStyle::PM_IndicatorHeight, &option, box) - box->height();
    if (missing > 0)
        box->setGeometry(box->geometry().adjusted(0, -missing / 2, 0, missing - missing / 2));
}

// Where the layout puts the window (uic keeps the form's size but drops its
// position), unless that is off the screen; a window manager may still
// place it elsewhere.
void placeAsLaidOut(QWidget* window, double scale)
{
    // In the layout's own units, as at 96 dpi.
    constexpr QPoint kLaidOutAt(268, 283);
    const QPoint position(int(kLaidOutAt.x() * scale), int(kLaidOutAt.y() * scale));
    if (window->screen()->availableGeometry().contains(QRect(position, window->size())))
        window->move(position);
}

} // namespace

TfMain::TfMain(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , ui(std::make_unique<Ui::TfMain>())
    , m_trainer(QLocale().decimalPoint(), trainer::speechFor(QLocale()))
{
    accessibility::install();
    ui->setupUi(this);
    setWindowTitle(trainer::texts::title());
    setAccessibleName(trainer::texts::titleSaid());
    // The fields have it already.
    ui->ChkBIsPassword->setStyle(controlStyle());
    ui->LBTopResult->setStyle(controlStyle());
    m_announcer = new Announcer(this);
    const double scale = layoutScale(this);
    scaleLayout(this, scale);
    holdIndicator(ui->ChkBIsPassword);
    setFixedSize(size());
    m_figureColour = ui->LTime->palette().color(QPalette::WindowText);
    m_colourScheme = new DesktopColourScheme(this);
    connect(m_colourScheme, &DesktopColourScheme::changed, this, &TfMain::UseDesktopColours);
    UseDesktopColours();
    setAutoFillBackground(true);

    // For the one column, over the list's own delegate: replacing that one
    // would undo its connections first.
    ui->LBTopResult->setItemDelegateForColumn(
        0, new FixedHeightDelegate(fitRows(ui->LBTopResult, kListRows), ui->LBTopResult));
    ui->LBTopResult->setModel(&m_trainer.bestTimes());
    m_trainer.bestTimes().keepSelectionIn(ui->LBTopResult->selectionModel());
    // An empty list tells so in its description; with rows, the rows tell.
    const auto describeList = [this] {
        const bool empty = m_trainer.bestTimes().count() == 0;
        const auto description = empty ? trainer::spokenEmptyList(trainer::speechFor(QLocale())) : QString();
        if (ui->LBTopResult->accessibleDescription() != description)
            ui->LBTopResult->setAccessibleDescription(description);
    };
    describeList();
    for (const auto change : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(&m_trainer.bestTimes(), change, this, describeList);
    connect(&m_trainer.bestTimes(), &QAbstractItemModel::modelReset, this, describeList);
    for (auto* caption : {ui->Label1, ui->Label2})
        fitText(caption, ui->E1->x() - 1);
    for (auto* control : std::initializer_list<QWidget*>{ui->ChkBIsPassword, ui->LTime, ui->LAvgSpeed})
        fitText(control, ui->LBTopResult->x() - 1);
    for (auto* control : std::initializer_list<QWidget*>{ui->Label3, ui->SpTBXButton1})
        fitText(control, control->geometry().right() + 1);

    ui->E1->setValidator(new ReferenceValidator([this] { E1_Refused(); }, ui->E1));
    // The validator refuses a reference that is too long; the field must not
    // cut it short first.
    ui->E1->setMaxLength(std::numeric_limits<int>::max());
    ui->E2->installEventFilter(this);
    for (auto* field : {ui->E1, ui->E2}) {
        connect(field, &MaskableField::pasteDropped, this, [this, field] {
            ShowNotice(field, trainer::texts::pasteUnanswered());
            m_announcer->announce(trainer::texts::pasteUnanswered());
        });
    }
    ui->SpTBXButton1->installEventFilter(this);
    accessibility::focusSelectedEntry(ui->LBTopResult);
    for (auto* caption : {ui->Label1, ui->Label2})
        accessibility::keepCaptionOutWhileFieldShowsNoLetters(caption);
    connect(ui->E1, &QLineEdit::textChanged, this, [this](const QString& reference) {
        E2_Mark(m_trainer.E1_Change(reference, ui->E2->text(), focusWidget() == ui->E1, E2_MarkTelling()));
    });
    connect(ui->E2, &QLineEdit::textChanged, this, [this](const QString& text) {
        const auto change = m_trainer.E2_Change(text, ui->E1->text(), E2_MarkTelling());
        E2_Mark(change.mark);
        if (change.ended)
            E2_Apply(*change.ended);
    });
    connect(ui->ChkBIsPassword, &QCheckBox::toggled, this, &TfMain::ChkBIsPasswordClick);
    connect(ui->SpTBXButton1, &QPushButton::clicked, this, &TfMain::SpTBXButton1Click);

    m_capsLockSource = std::make_unique<CapsLockSource>(
        m_capsLock, [this](const trainer::CapsLockOutcome& outcome) { ShowCapsLockWarning(outcome); });
    connect(qApp, &QApplication::focusChanged, this, [this] {
        E1_Focus();
        const auto focused = ui->E1->hasFocus()   ? trainer::Field::Reference
                             : ui->E2->hasFocus() ? trainer::Field::Training
                                                  : trainer::Field::None;
        ShowCapsLockWarning(m_capsLock.setFocus(focused));
    });

    ui->E1->setFocus();
    FormCreate();
    placeAsLaidOut(this, scale);
}

TfMain::~TfMain()
{
    // The controls outlive the members: let go of the model before the
    // trainer goes, and of the focus changes that closing the window still
    // brings.
    ui->LBTopResult->setModel(nullptr);
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    m_capsLockSource.reset();
}

bool TfMain::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->E2 && event->type() == QEvent::KeyPress) {
        return E2_KeyPress(static_cast<QKeyEvent*>(event));
    } else if (watched == ui->E2 && event->type() == QEvent::InputMethod) {
        return E2_InputMethod(static_cast<QInputMethodEvent*>(event));
    } else if (watched == ui->SpTBXButton1 && event->type() == QEvent::KeyPress) {
        // Enter presses the focused button, as Space does. An auto-default
        // button would do it too, but it tells assistive technology it is the
        // window's default button, which Enter in a field is not.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            ui->SpTBXButton1->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TfMain::UseDesktopColours()
{
    // The window wears the button-face colour, as a dialog does. Changing
    // the colour rather than the background role keeps the labels' own text
    // colour in force.
    auto dialogColours = paletteFor(m_colourScheme->scheme(), QApplication::palette(this));
    dialogColours.setColor(QPalette::Window, dialogColours.color(QPalette::Button));
    setPalette(dialogColours);
    // The figures' green, lighter or darker as the window's colour needs.
    for (auto* label : {ui->Label3, ui->LTime, ui->LAvgSpeed}) {
        auto colours = label->palette();
        for (const auto group : {QPalette::Active, QPalette::Inactive}) {
            colours.setColor(group, QPalette::WindowText,
                             readableOn(m_figureColour, dialogColours.color(group, QPalette::Window)));
        }
        label->setPalette(colours);
    }
}

bool TfMain::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // The desktop's colours changed (a theme switched to dark, say).
    if (event->type() == QEvent::ApplicationPaletteChange)
        UseDesktopColours();
    return handled;
}

bool TfMain::E2_KeyPress(QKeyEvent* event)
{
    // The key's own time, not the moment this handler runs.
    const auto text = event->text();
    trainer::Key key{event->key(), event->modifiers(), text, trainer::keyTick(event->timestamp())};
    // A masked field's dead key or Compose sequence: one key, begun at the
    // first of them.
    MaskedComposer::describe(event, key);
    key.autoRepeat = KeyTimeStamper::repeated(event);
    return E2_Apply(m_trainer.E2_Key(key, E2_State(), ui->E1->text()));
}

trainer::FieldState TfMain::E2_State() const
{
    const auto* field = ui->E2;
    return {field->text(), field->cursorPosition(), field->selectionStart(), field->selectionLength()};
}

bool TfMain::E2_InputMethod(QInputMethodEvent* event)
{
    const auto ticks = KeyTimeStamper::inputMethodTicks(event);
    // What an input method composes in the field began with the first key
    // of its first composing text: the person typed the commit from there.
    const bool wasComposing = std::exchange(m_composing, !event->preeditString().isEmpty());
    const auto compositionStart = m_compositionStart;
    if (m_composing && (!wasComposing || !event->commitString().isEmpty()))
        m_compositionStart = ticks.first;
    if (event->commitString().isEmpty())
        return false;
    trainer::Key commit{0, Qt::NoModifier, event->commitString(), ticks.last};
    commit.composed = true;
    commit.firstTick = wasComposing ? compositionStart : ticks.first;
    if (!E2_Apply(m_trainer.E2_Key(commit, E2_State(), ui->E1->text())))
        return false;
    // Keep the committed text out, but let the field finish its composition.
    QInputMethodEvent withoutCommit(event->preeditString(), event->attributes());
    withoutCommit.setCommitString({}, event->replacementStart(), event->replacementLength());
    QCoreApplication::sendEvent(ui->E2, &withoutCommit);
    return true;
}

bool TfMain::E2_Apply(const trainer::KeyOutcome& outcome)
{
    if (!outcome.emptiesField())
        return outcome.keptFromField();
    // Setting the text, unlike clear(), is no edit that undo could bring back.
    ui->E2->setText({});
    for (const auto& [label, shown] : {std::pair{ui->LTime, &outcome.timeLabel}, {ui->LAvgSpeed, &outcome.averageLabel}}) {
        if (!*shown)
            continue;
        // The same text as before fits as it did.
        const bool changed = label->text() != (*shown)->shown;
        label->setText((*shown)->shown);
        // Qt tells assistive technology of a name set, changed or not, and
        // a reader asks the label back for it.
        if (label->accessibleName() != (*shown)->said)
            label->setAccessibleName((*shown)->said);
        if (changed)
            fitText(label, ui->LBTopResult->x() - 1);
    }
    if (outcome.timeLabel)
        ui->E2->setDetails(outcome.timeLabel->said);
    // Where the time went, and why, for the eye as for the ear.
    if (outcome.fate == trainer::KeyFate::Untimed)
        ShowNotice(ui->E2, outcome.said);
    if (!outcome.said.isEmpty())
        m_announcer->announce(outcome.said);
    return true;
}

void TfMain::E1_Focus()
{
    // The window's focus, which stays in the field while another window or
    // the field's own menu has the keyboard. A click into the inactive
    // window moves it unannounced; the application's focus follows as the
    // window is activated.
    m_trainer.E1_Focus(ui->E1->text(), focusWidget() == ui->E1);
}

void TfMain::ShowNotice(QWidget* field, const QString& text)
{
    if (!m_notice)
        m_notice = new FieldNotice(this);
    m_notice->showBelow(field, text);
}

void TfMain::E1_Refused()
{
    // A notice under the field is out of a screen reader's way: it is said.
    const auto refusal = trainer::referenceRefused(QLocale());
    ShowNotice(ui->E1, refusal.shown);
    m_announcer->announce(refusal.said);
}

trainer::MarkTelling TfMain::E2_MarkTelling() const
{
    if (!ui->E2->hasFocus())
        return trainer::MarkTelling::OnReturn;
    return accessibility::kDescriptionChangesSaid ? trainer::MarkTelling::ByField : trainer::MarkTelling::Announced;
}

void TfMain::E2_Mark(const std::optional<trainer::MarkChange>& change)
{
    if (!change)
        return;
    ui->E2->setMistyped(change->mistyped);
    if (!change->said.isEmpty())
        m_announcer->announce(change->said);
}

void TfMain::ShowCapsLockWarning(const trainer::CapsLockOutcome& outcome)
{
    // Where the person is looking: in the field being typed in. A field
    // tabbed into reads it after its name, in its description.
    ui->E1->setCapsLockWarning(outcome.shownIn == trainer::Field::Reference, outcome.quietly);
    ui->E2->setCapsLockWarning(outcome.shownIn == trainer::Field::Training, outcome.quietly);
    if (!outcome.said.isEmpty())
        m_announcer->announce(outcome.said);
}

void TfMain::ChkBIsPasswordClick()
{
    for (auto* field : {ui->E1, ui->E2})
        field->setMasked(ui->ChkBIsPassword->isChecked());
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
