// The masked date edit: texts of both masks, typing, refusal on leaving.
#include "data/services.h"
#include "ui/form.h"
#include "ui/maskedit.h"
#include "ui/messages.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace sklad;
using namespace sklad::ui;

namespace {
// Exercises a date edit made of digit places and fixed separators, first through setText() alone
// and then by keys in a shown window. An empty place reads as a blank in text() but shows as an
// underscore while typing. In the window tests, leave() moves the focus from edit to other: an
// accepted entry emits exited, while a refused one takes the focus back and reports an error.
// RecordingMessages stands in for the message service as long as it lives, so it has to be created
// before the step that may be refused.
const QString balanceMask = QStringLiteral("!99/99/00");
// A 9 is an optional place and a 0 a required one; the slash stands for the regional date
// separator. The 1 keeps the separators in text(), and the underscore is what an empty place
// shows.
const QString receiptMask = QStringLiteral("!99/99/0000;1;_");
}  // namespace

// Text with separators is fitted group by group. Optional groups are filled from the right, so
// 5.3.24 gives ' 5. 3.24'; the required year is filled from the left, so 15.03.2 gives '15.03.2 '
// and stays incomplete.
TEST(MaskEditText, SetTextAndTextForBothMasks)
{
    struct Case {
        QString mask;
        QString set;
        QString text;
        // Decided by the required year places: a blank in front of a one-digit day does not make
        // the entry incomplete.
        bool complete;
    };
    // A year too long for its group keeps its last digits: 2024 in two places gives 24, not 20.
    const Case cases[] = {
        {balanceMask, QString(), QStringLiteral("  .  .  "), false},
        {balanceMask, QStringLiteral(" 5.03.24"), QStringLiteral(" 5.03.24"), true},
        {balanceMask, QStringLiteral("15.03.24"), QStringLiteral("15.03.24"), true},
        {balanceMask, QStringLiteral("15.03.2024"), QStringLiteral("15.03.24"), true},  // four-digit year fitted
        {balanceMask, QStringLiteral("5.3.24"), QStringLiteral(" 5. 3.24"), true},  // optional places lead with blanks
        {balanceMask, QStringLiteral("5 .03.24"), QStringLiteral(" 5.03.24"),
         true},  // a trailing empty place moves in front
        {balanceMask, QStringLiteral("15.03.2"), QStringLiteral("15.03.2 "), false},
        {balanceMask, QStringLiteral("1a.03.24"), QStringLiteral(" 1.03.24"), true},  // only digits fill places
        {receiptMask, QString(), QStringLiteral("  .  .    "), false},
        {receiptMask, QStringLiteral("15.03.2024"), QStringLiteral("15.03.2024"), true},
        {receiptMask, QStringLiteral(" 5.03.2024"), QStringLiteral(" 5.03.2024"), true},
        {receiptMask, QStringLiteral("  .  .    "), QStringLiteral("  .  .    "), false},
        {receiptMask, QStringLiteral("15.03.202"), QStringLiteral("15.03.202 "), false},
        {receiptMask, QStringLiteral("15032024"), QStringLiteral("15.03.2024"),
         true},  // no separators: digit places in order
    };
    for (const Case& c : cases) {
        MaskEdit edit(c.mask);
        edit.setText(c.set);
        EXPECT_EQ(edit.text(), c.text) << c.mask.toStdString() << " <- '" << c.set.toStdString() << "'";
        EXPECT_EQ(edit.isComplete(), c.complete) << c.set.toStdString();
        // Both masks store their separators, so the shown and the stored text have the same
        // length, 8 or 10.
        EXPECT_EQ(edit.displayText().size(), c.text.size());
    }
}

TEST(MaskEditText, SeparatorComesFromTheRegionalSettings)
{
    RegionalSettings slash = RegionalSettings::russian();
    slash.dateSeparator = u'/';
    services().setRegional(slash);
    MaskEdit edit(receiptMask);
    edit.setText(QStringLiteral("15/03/2024"));
    // Put back before the check because services() is shared with other tests. The text is
    // therefore read under the Russian settings and must still carry the slashes it took up
    // earlier.
    services().setRegional(RegionalSettings::russian());
    EXPECT_EQ(edit.text(), QStringLiteral("15/03/2024"));
}

TEST(MaskEditText, WithoutStoredLiteralsTheTextHasOnlyThePlaces)
{
    // The 0 in the second field leaves the separators out of text(): 8 characters are stored where
    // 10 are shown.
    MaskEdit edit(QStringLiteral("!99/99/0000;0;_"));
    edit.setText(QStringLiteral("15032024"));
    EXPECT_EQ(edit.text(), QStringLiteral("15032024"));
    EXPECT_EQ(edit.displayText(), QStringLiteral("15.03.2024"));
}

namespace {

// A window with the masked edit and a second edit to move the focus to.
class MaskEditTest : public ::testing::Test {
protected:
    // The window has to be active before the edit asks for the focus, since a widget in an
    // inactive window does not get it. A failed ASSERT here makes the test framework skip the test
    // body.
    void SetUp() override
    {
        form = std::make_unique<Form>();
        form->setClientSize(300, 100);
        edit = new MaskEdit(receiptMask, form->client());
        edit->setGeometry(10, 10, 120, 21);
        other = new QLineEdit(form->client());
        other->setGeometry(10, 50, 120, 21);
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        edit->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        ASSERT_TRUE(edit->hasFocus());
    }
    // Tries to leave the edit as the Tab key would. Whether that succeeded is for the caller to
    // check; the two event passes also deliver what was queued during the first one.
    void leave()
    {
        other->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        QApplication::processEvents();
    }

    // Owns the window and, through its client widget, both edits below.
    std::unique_ptr<Form> form;
    MaskEdit* edit = nullptr;
    QLineEdit* other = nullptr;
};

}  // namespace

TEST_F(MaskEditTest, OnlyDigitsCanBeTypedAndSeparatorsStayFixed)
{
    edit->setText(QString());
    edit->setCursorPosition(0);
    EXPECT_EQ(edit->displayText(), QStringLiteral("__.__.____"));  // blanks while typing
    // Only 1, 5, 0, 3 and 2024 find places; the letters, the signs and the blank are dropped. The
    // full stop comes when the day is already full, so it does not skip the month.
    QTest::keyClicks(edit, QStringLiteral("1a5/.-0x3 2024"));
    EXPECT_EQ(edit->text(), QStringLiteral("15.03.2024"));
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), QStringLiteral("15.03.20  "));
    edit->setCursorPosition(0);
    // Removes the 1 of the day; the 5 and the groups after it keep their places.
    QTest::keyClick(edit, Qt::Key_Delete);
    EXPECT_EQ(edit->text(), QStringLiteral(" 5.03.20  "));
    edit->selectAll();
    // All places are emptied before the 7 goes into the day, where it reads as a right-aligned '
    // 7'.
    QTest::keyClicks(edit, QStringLiteral("7"));
    EXPECT_EQ(edit->text(), QStringLiteral(" 7.  .    "));  // a selection is emptied first
}

TEST_F(MaskEditTest, LeavingWithAMissingYearDigitIsRefused)
{
    RecordingMessages recorder;
    QSignalSpy exited(edit, &MaskEdit::exited);
    edit->setText(QStringLiteral("15.03.2024"));
    // Position 10 is the end of the text, so Backspace takes the last digit of the year.
    edit->setCursorPosition(10);
    QTest::keyClick(edit, Qt::Key_Backspace);  // 15.03.202_
    leave();
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_EQ(exited.count(), 0);
    ASSERT_EQ(recorder.errors().size(), 1u);
    EXPECT_EQ(recorder.errors()[0], QStringLiteral("Дата введена не полностью: заполните все обязательные позиции."));

    leave();  // refused again while the year is incomplete
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_EQ(recorder.errors().size(), 2u);

    // Typed without moving the cursor: after a refusal it must still stand at the gap, so that the
    // 5 completes 2025.
    QTest::keyClicks(edit, QStringLiteral("5"));
    leave();
    EXPECT_TRUE(other->hasFocus());
    EXPECT_EQ(exited.count(), 1);
    EXPECT_EQ(edit->text(), QStringLiteral("15.03.2025"));
    EXPECT_EQ(recorder.errors().size(), 2u);
}

TEST_F(MaskEditTest, TheClickThatTookTheFocusIsNotCarriedOutWhenLeavingIsRefused)
{
    RecordingMessages recorder;
    auto* button = new QPushButton(QStringLiteral("Сохранить"), form->client());
    button->setGeometry(150, 10, 100, 25);
    button->show();
    QSignalSpy clicked(button, &QPushButton::clicked);
    edit->setCursorPosition(0);
    QTest::keyClicks(edit, QStringLiteral("1"));  // year still empty
    // The press moves the focus to the button, which starts the leaving; the refusal must also
    // keep the same click from reaching the button.
    QTest::mouseClick(button, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_EQ(recorder.errors().size(), 1u);

    // Position 6 is the first place of the year, after two groups of two places and their
    // separators.
    edit->setCursorPosition(6);
    QTest::keyClicks(edit, QStringLiteral("2024"));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);  // input works again once the entry is complete
    EXPECT_EQ(edit->text(), QStringLiteral(" 1.  .2024"));
}

TEST_F(MaskEditTest, AnUnchangedOrOptionalOnlyGapLeavesAtOnce)
{
    RecordingMessages recorder;
    QSignalSpy exited(edit, &MaskEdit::exited);
    // The year is missing here too, but a text set by program does not count as an entry to be
    // refused.
    edit->setText(QStringLiteral("  .  .    "));  // empty but not typed by the user
    leave();
    EXPECT_EQ(exited.count(), 1);
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    edit->setCursorPosition(6);
    // Now the user has changed the text, so the places are checked; a complete year is enough.
    QTest::keyClicks(edit, QStringLiteral("2024"));  // day and month are optional
    leave();
    EXPECT_EQ(exited.count(), 2);
    EXPECT_EQ(edit->text(), QStringLiteral("  .  .2024"));
    EXPECT_TRUE(recorder.errors().empty());
}

TEST_F(MaskEditTest, FocusLostToAnotherWindowIsNoLeaving)
{
    RecordingMessages recorder;
    QSignalSpy exited(edit, &MaskEdit::exited);
    edit->setCursorPosition(0);
    QTest::keyClicks(edit, QStringLiteral("1"));
    // Sent by hand with the reason Qt uses when another window becomes active. With a 1 typed and
    // no year, a real leaving would be refused and leave an error in the recorder.
    QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(edit, &out);
    QApplication::processEvents();
    EXPECT_EQ(exited.count(), 0);
    EXPECT_TRUE(recorder.errors().empty());
}

// A full stop jumps to the next group unless the cursor stands right after a separator or in the
// year. In '03.01.27' the second digit has already carried the cursor past the separator, so the
// stop does nothing. Jumping also drops the old digits behind the cursor: typing '1.' over the day
// 15 leaves ' 1', not '15'.
TEST_F(MaskEditTest, AFullStopEndsTheGroupBeingTyped)
{
    struct Case {
        QString mask;
        QString before;  // the text when typing starts at the first place
        QString typed;
        QString text;
    };
    const Case cases[] = {
        {balanceMask, QString(), QStringLiteral("3.1.27"), QStringLiteral(" 3. 1.27")},
        {balanceMask, QString(), QStringLiteral("03.01.27"),
         QStringLiteral("03.01.27")},  // after a full group: no skip
        {balanceMask, QString(), QStringLiteral("12.3.24"), QStringLiteral("12. 3.24")},
        {balanceMask, QString(), QStringLiteral(".5.24"), QStringLiteral("  . 5.24")},  // the day left out
        {balanceMask, QString(), QStringLiteral("3.1.2.7"),
         QStringLiteral(" 3. 1.27")},  // nothing to go on to from the year
        {balanceMask, QStringLiteral("15.03.24"), QStringLiteral("3.1.27"), QStringLiteral(" 3. 1.27")},  // typed over
        {receiptMask, QString(), QStringLiteral("3.1.2027"), QStringLiteral(" 3. 1.2027")},
        {receiptMask, QString(), QStringLiteral("3.1.27"), QStringLiteral(" 3. 1.27  ")},
        {receiptMask, QStringLiteral("15.03.2024"), QStringLiteral("1.12."), QStringLiteral(" 1.12.2024")},
        {balanceMask, QString(), QStringLiteral("3..24"),
         QStringLiteral(" 3.24.  ")},  // right after a separator: no skip
        {receiptMask, QString(), QStringLiteral(".5.2024"), QStringLiteral("  . 5.2024")},    // the day left out
        {receiptMask, QString(), QStringLiteral("3..2024"), QStringLiteral(" 3.20.24  ")},    // right after a separator
        {receiptMask, QString(), QStringLiteral("3.1.20.27"), QStringLiteral(" 3. 1.2027")},  // none after the year
        {receiptMask, QString(), QStringLiteral("3.1.2024."), QStringLiteral(" 3. 1.2024")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.mask + u' ' + c.before + u' ' + c.typed).toStdString());
        // The one edit serves all the cases, so mask, text and cursor are set anew, the mask first
        // because the text is fitted to it.
        edit->setEditMask(c.mask);
        edit->setText(c.before);
        edit->setCursorPosition(0);
        QTest::keyClicks(edit, c.typed);
        EXPECT_EQ(edit->text(), c.text);
    }
    // While typing, an optional group shows its digit at the right at once.
    edit->setEditMask(receiptMask);
    edit->setText(QString());
    edit->setCursorPosition(0);
    QTest::keyClicks(edit, QStringLiteral("3."));
    EXPECT_EQ(edit->displayText(), QStringLiteral("_3.__.____"));
    // Position 3 is the first place of the month, just behind the separator.
    EXPECT_EQ(edit->cursorPosition(), 3);
}

TEST_F(MaskEditTest, ACheckRefusesACompleteEntryOnLeaving)
{
    RecordingMessages recorder;
    QSignalSpy exited(edit, &MaskEdit::exited);
    // The check gets the whole text and returns the message to show, or an empty string to let the
    // entry pass.
    edit->setCheck([](const QString& text) {
        return text.startsWith(QStringLiteral("31.02")) ? QStringLiteral("Дата «%1» не существует.").arg(text)
                                                        : QString();
    });
    edit->setCursorPosition(0);
    QTest::keyClicks(edit, QStringLiteral("31022024"));
    leave();
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_EQ(recorder.errors(), std::vector<QString>{"Дата «31.02.2024» не существует."});
    EXPECT_EQ(exited.count(), 0);

    // An incomplete entry is refused by the required places before the check.
    edit->setCursorPosition(10);
    QTest::keyClick(edit, Qt::Key_Backspace);
    leave();
    EXPECT_TRUE(edit->hasFocus());
    ASSERT_EQ(recorder.errors().size(), 2u);
    // The check would have matched this text as well, so a different message shows that the
    // required places were tested first.
    EXPECT_NE(recorder.errors()[1], QStringLiteral("Дата «31.02.202 » не существует."));

    // What the check lets pass leaves.
    edit->setCursorPosition(0);
    // Typing from the first place overwrites the old digits and passes over the separators, so
    // eight keys replace the whole date.
    QTest::keyClicks(edit, QStringLiteral("01022024"));
    leave();
    EXPECT_TRUE(other->hasFocus());
    EXPECT_EQ(exited.count(), 1);
    EXPECT_EQ(edit->text(), QStringLiteral("01.02.2024"));
    EXPECT_EQ(recorder.errors().size(), 2u);
}
