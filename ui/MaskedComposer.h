#pragma once

#include "trainer/Key.h"
#include "trainer/Tick.h"

#include <QPointer>
#include <QString>

#include <deque>
#include <memory>
#include <optional>

class QEvent;
class QKeyEvent;
class QObject;

// Dead keys and Compose sequences, composed in the program itself while the
// focused field is masked. A masked field takes no input method (no
// process of one gets its keys), which also leaves out Qt's own compose
// input context, the one that composes dead keys where no input method
// runs. So, as GTK does for its password entries, the program composes
// them with the desktop's compose table (libxkbcommon's, for the locale in
// LC_ALL, LC_CTYPE or LANG, as Qt's context finds it), from each key's
// keysym (the key event's native virtual key on X11 and Wayland).
//
// It works where a key from the window system first reaches a window,
// before the accessibility bridge or the field sees it, as Qt's context
// does before the window: a key of a composition in progress goes no
// further (Qt's context keeps it from the window too), and the key that
// completes one goes on with the composed text in place of its own, so the
// bridge tells it as any masked key, a "*". A sequence the table does not
// know is cancelled as Qt's context cancels it: its keys are gone and the
// key that cancelled it goes on as itself. Modifiers pressed within a
// sequence go on as they are and keep it.
class MaskedComposer
{
public:
    MaskedComposer();
    ~MaskedComposer();
    MaskedComposer(const MaskedComposer&) = delete;
    MaskedComposer& operator=(const MaskedComposer&) = delete;

    // For each event as the application first receives it, before a key's
    // time is stamped: true where it is a key of a composition in progress,
    // to go no further once stamped (then swallowed()). The key that
    // completes a composition carries the composed text from here on.
    bool feed(QObject* receiver, QEvent* event);
    // The key fed last, now stamped with its time, went no further.
    void swallowed(const QKeyEvent* key);

    // A key that carries a composed text, as it reaches the field: composed,
    // and begun at the time of the composition's first key (a dead key's
    // press, or Multi_key's). Any other key is left as it is. Asked of a
    // key, it forgets the compositions before it.
    static void describe(const QKeyEvent* event, trainer::Key& key);

    // Compositions remembered until their key reaches a field: as many as
    // the accessibility bridge may hold back.
    static constexpr std::size_t kMaxPending = 16384;

private:
    struct Xkb;
    struct Composed
    {
        QString text;
        std::optional<trainer::Tick> firstTick;
    };

    bool ready();
    void reset();
    void composed(QKeyEvent* key);

    std::unique_ptr<Xkb> m_xkb;
    bool m_tried = false;
    // Where the composition in progress is typed, and whether its first
    // key's time is known yet.
    QPointer<QObject> m_target;
    bool m_composing = false;
    bool m_begun = false;
    std::optional<trainer::Tick> m_firstTick;
    std::deque<Composed> m_pending;
};
