// Key-press and exit handlers on plain controls.
#include "data/errors.h"
#include "ui/events.h"
#include "ui/messages.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace sklad;
using namespace sklad::ui;

// Checks how key presses become characters and how handlers set on ordinary Qt edits receive those
// characters and the loss of focus. typedChar() is tried alone on hand-made events; then keys are
// typed into an edit whose handler gets the character by reference and may keep, replace or blank
// it. The last test moves the focus between two edits of an active window. Errors thrown by the
// handlers are read back from a RecordingMessages.
TEST(Events, TypedCharacterOfAKey)
{
    struct Case {
        Qt::Key key;
        QString text;
        Qt::KeyboardModifiers modifiers;
        QChar typed;
    };
    // A null QChar means that the key types nothing. Ctrl+A, Delete and Tab do carry a text in
    // their events, so the text alone cannot decide.
    const Case cases[] = {
        {Qt::Key_Backspace, QStringLiteral("\b"), Qt::NoModifier, QChar(8)},
        {Qt::Key_Return, QStringLiteral("\r"), Qt::NoModifier, QChar(13)},
        {Qt::Key_Enter, QStringLiteral("\r"), Qt::KeypadModifier, QChar(13)},
        {Qt::Key_Escape, QStringLiteral("\x1b"), Qt::NoModifier, QChar(27)},
        {Qt::Key_7, QStringLiteral("7"), Qt::NoModifier, QChar(u'7')},
        {Qt::Key_7, QStringLiteral("7"), Qt::KeypadModifier, QChar(u'7')},
        {Qt::Key_A, QStringLiteral("ф"), Qt::NoModifier, QChar(u'ф')},  // Russian layout
        {Qt::Key_A, QStringLiteral("\x01"), Qt::ControlModifier, QChar()},
        {Qt::Key_Delete, QStringLiteral("\x7f"), Qt::NoModifier, QChar()},
        {Qt::Key_Tab, QStringLiteral("\t"), Qt::NoModifier, QChar()},
        {Qt::Key_Left, QString(), Qt::NoModifier, QChar()},
    };
    for (const Case& c : cases) {
        const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, c.text);
        EXPECT_EQ(typedChar(&event), c.typed) << c.key;
    }
}

TEST(Events, HandlerDropsOrReplacesCharactersOfAnEdit)
{
    RecordingMessages recorder;
    QLineEdit edit;
    setKeyPressHandler(&edit, [](QChar& ch) {
        if (ch == u',')
            ch = u'.';
        else if (!(ch.isDigit() || ch == QChar(8)))
            ch = QChar();
    });
    // 1, 2 and 5 pass, a and - are blanked and the comma becomes a point, which gives "12.5".
    // Backspace comes as character 8, passes and removes the 5.
    QTest::keyClicks(&edit, QStringLiteral("1a2,5-"));
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), QStringLiteral("12."));

    // A failing handler is reported and its key dropped; a second call replaces the handler.
    setKeyPressHandler(&edit, [](QChar&) { throw EngineError(QStringLiteral("сбой")); });
    QTest::keyClicks(&edit, QStringLiteral("9"));
    EXPECT_EQ(edit.text(), QStringLiteral("12."));
    EXPECT_EQ(recorder.errors(), std::vector<QString>{QStringLiteral("сбой.")});
}

TEST(Events, ExitHandlerRunsWhenTheFocusGoesToAnotherControlOnly)
{
    RecordingMessages recorder;
    QWidget window;
    auto* edit = new QLineEdit(&window);
    auto* other = new QLineEdit(&window);
    other->move(0, 40);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    int exits = 0;
    setExitHandler(edit, [&] {
        ++exits;
        // The count goes up before the throw, so a failing exit is still counted.
        if (exits == 2)
            throw ConversionError(QStringLiteral("'x' is not a valid integer value"));
    });
    setKeyPressHandler(edit, [](QChar& ch) { ch = ch.isDigit() ? ch : QChar(); });  // both handlers kept

    edit->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(edit, QStringLiteral("4x"));
    // Sent by hand, as if the window lost activity or a popup opened; neither counts as leaving
    // the edit.
    for (Qt::FocusReason reason : {Qt::ActiveWindowFocusReason, Qt::PopupFocusReason}) {
        QFocusEvent out(QEvent::FocusOut, reason);
        QApplication::sendEvent(edit, &out);
    }
    EXPECT_EQ(exits, 0);
    other->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(exits, 1);
    edit->setFocus(Qt::OtherFocusReason);
    other->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(exits, 2);
    // The x was dropped by the key handler, which shows that the exit handler did not displace it.
    EXPECT_EQ(edit->text(), QStringLiteral("4"));
    EXPECT_EQ(recorder.errors(), std::vector<QString>{QStringLiteral("'x' is not a valid integer value.")});
}
