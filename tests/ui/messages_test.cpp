// Message boxes and the general error report.
#include "data/errors.h"
#include "ui/guard.h"
#include "ui/messages.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace sklad;
using namespace sklad::ui;
using Kind = RecordingMessages::Kind;

// Follows messages, questions and errors from the calling code to what the user sees. messages()
// gives the current service; a RecordingMessages replaces it while it lives, notes the calls and
// answers questions from queued answers, so recorders must end in the reverse order of their
// creation. guard() runs a handler and turns an exception into one error message and a false
// result, and connectGuarded() does the same for a signal. The last test opens real modal boxes,
// which block the caller, so the answer has to be scheduled before the box is opened.
TEST(FullStop, AppendedOnlyAfterCharactersAboveFullStop)
{
    struct Case {
        const char16_t* text;
        const char16_t* shown;
    };
    // Only the last character counts. Cyrillic letters lie above U+002E and get a full stop, a
    // blank (U+0020) lies below it and gets none, and an empty text has no last character and
    // stays empty.
    const Case cases[] = {
        {u"Ошибка", u"Ошибка."},
        {u"Готово.", u"Готово."},
        {u"Сумма: 5", u"Сумма: 5."},     // '5' (U+0035) comes after '.'
        {u"Сумма: 5,", u"Сумма: 5,"},    // ',' (U+002C) comes before '.'
        {u"Что?", u"Что?."},             // '?' (U+003F) comes after '.'
        {u"Внимание!", u"Внимание!"},    // '!' (U+0021) before '.'
        {u"Значение -", u"Значение -"},  // '-' (U+002D) before '.'
        {u"путь /", u"путь /."},         // '/' (U+002F) just after '.'
        {u"текст ", u"текст "},
        {u"(скобка)", u"(скобка)"},  // ')' (U+0029)
        {u"'1a' is not a valid integer value", u"'1a' is not a valid integer value."},
        {u"", u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(withFullStop(QString::fromUtf16(c.text)), QString::fromUtf16(c.shown))
            << QString::fromUtf16(c.text).toStdString();
}

TEST(RecordingMessages, RecordsEveryKindInOrderAndAnswersFromTheQueue)
{
    RecordingMessages recorder;
    recorder.queueAnswer(true);
    // Answers to confirm() and to ask() wait separately: true is queued first, yet the first ask()
    // gets No and the later confirm() still finds true.
    recorder.queueAnswer(Answer::No);
    messages().message(QStringLiteral("Поиск не дал результата."));
    EXPECT_EQ(messages().ask(QStringLiteral("Сохранить?")), Answer::No);
    EXPECT_EQ(messages().ask(QStringLiteral("Сохранить?")), Answer::Cancel);  // queue empty
    EXPECT_TRUE(messages().confirm(QStringLiteral("Продолжить?")));
    messages().error(QStringLiteral("Ошибка открытия таблицы"));
    EXPECT_FALSE(messages().confirm(QStringLiteral("Ещё раз?")));  // queue empty: "Отмена"

    // The kinds share one list in the order of the calls. The error is recorded with the full stop
    // already added, as the user would see it.
    const std::vector<RecordingMessages::Entry> expected = {
        {Kind::Message, QStringLiteral("Поиск не дал результата.")},
        {Kind::Ask, QStringLiteral("Сохранить?")},
        {Kind::Ask, QStringLiteral("Сохранить?")},
        {Kind::Confirm, QStringLiteral("Продолжить?")},
        {Kind::Error, QStringLiteral("Ошибка открытия таблицы.")},
        {Kind::Confirm, QStringLiteral("Ещё раз?")},
    };
    EXPECT_EQ(recorder.entries(), expected);
}

TEST(RecordingMessages, NestedRecordersRestoreThePreviousService)
{
    RecordingMessages outer;
    {
        RecordingMessages inner;
        messages().message(QStringLiteral("внутри"));
        EXPECT_EQ(inner.infos().size(), 1u);
    }
    messages().message(QStringLiteral("снаружи"));
    // Exactly one entry: the text sent while inner lived did not reach outer as well.
    ASSERT_EQ(outer.infos().size(), 1u);
    EXPECT_EQ(outer.infos()[0], QStringLiteral("снаружи"));
}

TEST(Guard, ShowsEachErrorKindAndGoesOn)
{
    struct Case {
        std::function<void()> thrower;
        QString shown;
    };
    // Three of the program's own error types and one plain standard exception; the text shown is
    // the exception's own, with a full stop added.
    const std::vector<Case> cases = {
        {[] { throw EngineError(QStringLiteral("Таблица KACZCH.DBF не найдена")); },
         QStringLiteral("Таблица KACZCH.DBF не найдена.")},
        {[] { throw ConversionError(QStringLiteral("'' is not a valid integer value")); },
         QStringLiteral("'' is not a valid integer value.")},
        {[] { throw InvalidValueError(QStringLiteral("Поле NKOL: значение слишком длинное")); },
         QStringLiteral("Поле NKOL: значение слишком длинное.")},
        {[] { throw std::runtime_error("сбой"); }, QStringLiteral("сбой.")},
    };
    for (const Case& c : cases) {
        RecordingMessages recorder;
        int before = 0;
        int after = 0;
        // The counters are captured by reference, so they tell how far the handler got although
        // guard() swallows the exception.
        const bool ok = guard([&] {
            ++before;
            c.thrower();
            ++after;
        });
        EXPECT_FALSE(ok);
        EXPECT_EQ(before, 1);  // what ran before the error stays
        EXPECT_EQ(after, 0);   // the rest of the handler is skipped
        ASSERT_EQ(recorder.entries().size(), 1u);
        EXPECT_EQ(recorder.entries()[0], (RecordingMessages::Entry{Kind::Error, c.shown}));
    }
}

TEST(Guard, NormalHandlerShowsNothing)
{
    RecordingMessages recorder;
    int runs = 0;
    EXPECT_TRUE(guard([&] { ++runs; }));
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(recorder.entries().empty());
}

TEST(Guard, ConnectedSignalHandlerErrorIsShownAndTheNextClickRunsAgain)
{
    RecordingMessages recorder;
    QPushButton button;
    int clicks = 0;
    // The exception has to be caught inside the connected slot, since Qt does not support
    // exceptions passing through its signal delivery.
    connectGuarded(&button, &QPushButton::clicked, &button, [&] {
        ++clicks;
        throw EngineError(QStringLiteral("Ошибка открытия таблицы"));
    });
    // click() runs the handler before it returns, so no event loop is needed here.
    button.click();
    button.click();
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(recorder.errors(), (std::vector<QString>{QStringLiteral("Ошибка открытия таблицы."),
                                                       QStringLiteral("Ошибка открытия таблицы.")}));
}

// The real boxes, as the user sees them: caption, text and the Russian button
// texts. Each box is read and answered from inside its own modal loop.
TEST(RealBoxes, CaptionsTextsAndButtons)
{
    // Filled by the timer callback while the box is open and read after the box has closed.
    struct Seen {
        QString caption;
        QString text;
        QStringList buttons;
    };
    // Call this right before opening a box. The zero timer cannot fire until an event loop runs,
    // and the next one is the box's own. press must equal a button's text exactly, because a box
    // that gets no click stays open and the caller keeps waiting.
    const auto answerNextBox = [](Seen& seen, const QString& press) {
        // seen is held by reference and must outlive the box; press is copied, because the
        // parameter may be gone when the timer fires.
        QTimer::singleShot(0, [&seen, press] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // Leaves only the callback, not the test around it.
            ASSERT_NE(box, nullptr);
            seen.caption = box->windowTitle();
            seen.text = box->text();
            for (QAbstractButton* b : box->buttons())
                seen.buttons << b->text();
            // The order of buttons differs between platforms, so the texts are sorted. Sorting
            // goes by character code, which puts 'ОК' before 'Отмена' because the capital К comes
            // before the small т.
            seen.buttons.sort();
            for (QAbstractButton* b : box->buttons())
                if (b->text() == press)
                    b->click();
        });
    };

    // Used directly and not through messages(), so no recorder stands between the call and the
    // box.
    MessageService real;
    Seen info, error, question;
    answerNextBox(info, QStringLiteral("ОК"));
    real.message(QStringLiteral("Данные сохранены на диск."));
    EXPECT_EQ(info.caption, QStringLiteral("Склад"));
    EXPECT_EQ(info.text, QStringLiteral("Данные сохранены на диск."));
    EXPECT_EQ(info.buttons, QStringList{QStringLiteral("ОК")});

    answerNextBox(error, QStringLiteral("ОК"));
    real.error(QStringLiteral("Ошибка открытия таблицы"));
    EXPECT_EQ(error.caption, QStringLiteral("Склад"));
    EXPECT_EQ(error.text, QStringLiteral("Ошибка открытия таблицы."));
    EXPECT_EQ(error.buttons, QStringList{QStringLiteral("ОК")});

    answerNextBox(question, QStringLiteral("Отмена"));
    EXPECT_FALSE(real.confirm(QStringLiteral("Delete record?")));
    EXPECT_EQ(question.caption, QStringLiteral("Подтвердите"));
    EXPECT_EQ(question.buttons, (QStringList{QStringLiteral("ОК"), QStringLiteral("Отмена")}));
    // Only the answer matters in this round: the button texts are appended to those question
    // already holds from the round before.
    answerNextBox(question, QStringLiteral("ОК"));
    EXPECT_TRUE(real.confirm(QStringLiteral("Delete record?")));

    // The three-button question: each button gives its answer.
    const std::pair<const char16_t*, Answer> answers[] = {
        {u"Да", Answer::Yes}, {u"Нет", Answer::No}, {u"Отмена", Answer::Cancel}};
    for (const auto& [button, answer] : answers) {
        // A fresh record for each round, since the button texts are appended.
        Seen asked;
        answerNextBox(asked, QString::fromUtf16(button));
        EXPECT_EQ(real.ask(QStringLiteral("Сохранить?")), answer);
        EXPECT_EQ(asked.caption, QStringLiteral("Склад"));
        EXPECT_EQ(asked.buttons, (QStringList{QStringLiteral("Да"), QStringLiteral("Нет"), QStringLiteral("Отмена")}));
    }
}
