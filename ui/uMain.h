#pragma once

#include "trainer/CapsLock.h"
#include "trainer/Trainer.h"

#include <QColor>
#include <QWidget>

#include <memory>

class Announcer;
class CapsLockSource;
class DesktopColourScheme;
class FieldNotice;
class QKeyEvent;
class QInputMethodEvent;

namespace Ui {
class TfMain;
}

// The one window. It owns the controls and the trainer, and forwards the
// fields' key and focus events to the trainer.
class TfMain : public QWidget
{
    Q_OBJECT

public:
    explicit TfMain(QWidget* parent = nullptr);
    ~TfMain() override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Each returns whether the event is kept from the field.
    bool E2_KeyPress(QKeyEvent* event);
    trainer::FieldState E2_State() const;
    bool E2_InputMethod(QInputMethodEvent* event);
    bool E2_Apply(const trainer::KeyOutcome& outcome);
    void E1_Focus();
    void E1_Refused();
    void ShowNotice(QWidget* field, const QString& text);
    trainer::MarkTelling E2_MarkTelling() const;
    void E2_Mark(const std::optional<trainer::MarkChange>& change);
    void ShowCapsLockWarning(const trainer::CapsLockOutcome& outcome);
    void ChkBIsPasswordClick();
    void FormCreate();
    void UseDesktopColours();
    void SpTBXButton1Click();

    std::unique_ptr<Ui::TfMain> ui;
    trainer::Trainer m_trainer;
    trainer::CapsLockWarning m_capsLock;
    std::unique_ptr<CapsLockSource> m_capsLockSource;
    FieldNotice* m_notice = nullptr; // made when first needed
    Announcer* m_announcer;
    DesktopColourScheme* m_colourScheme;
    QColor m_figureColour;
    // An input method shows what it composes in the training field, since
    // the key at compositionStart.
    bool m_composing = false;
    std::optional<trainer::Tick> m_compositionStart;
};
