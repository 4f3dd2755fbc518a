// Windows: client area, anchors, modal showing, start-up order.
#include "data/errors.h"
#include "ui/application.h"
#include "ui/form.h"
#include "ui/messages.h"
#include "ui/widgets.h"

#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace sklad;
using namespace sklad::ui;

// The client size is the area under the menu bar. Adding a menu must make the window taller by the
// bar's height and push the client area down by as much, instead of taking the space from it.
TEST(Form, ClientSizeExcludesTheMenuBar)
{
    Form form;
    form.setClientSize(761, 439);
    EXPECT_EQ(form.clientSize(), QSize(761, 439));
    QMenuBar* bar = form.menuBar();
    bar->addMenu(QStringLiteral("Файл"));
    EXPECT_EQ(form.clientSize(), QSize(761, 439));
    EXPECT_EQ(form.client()->y(), bar->height());
    EXPECT_EQ(form.height(), 439 + bar->height());
    // Setting the size again with the bar in place must still mean the client area alone.
    form.setClientSize(500, 300);
    EXPECT_EQ(form.clientSize(), QSize(500, 300));
}

TEST(Form, AnchoredControlsFollowTheirEdgesOrTheMiddle)
{
    struct Case {
        Anchors anchors;
        QRect after;  // design 100,50 80x20 in a 400x300 client, grown to 500x340
    };
    // The client grows by 100 in width and 40 in height. A control held at one side moves with it
    // (x 100 + 100 = 200), one held at both sides stretches (width 80 + 100 = 180), and one held
    // at neither moves by half (x 100 + 50 = 150, y 50 + 20 = 70).
    const Case cases[] = {
        {anchorsLeftTop, QRect(100, 50, 80, 20)},
        {Anchor::Right | Anchor::Top, QRect(200, 50, 80, 20)},
        {Anchor::Top, QRect(150, 50, 80, 20)},  // moves by half the change in width
        {Anchor::Left | Anchor::Right | Anchor::Top, QRect(100, 50, 180, 20)},
        {Anchor::Left | Anchor::Bottom, QRect(100, 90, 80, 20)},
        {Anchor::Bottom, QRect(150, 90, 80, 20)},
        {Anchor::Left, QRect(100, 70, 80, 20)},
        {anchorsAll, QRect(100, 50, 180, 60)},
    };
    for (const Case& c : cases) {
        Form form;
        form.setClientSize(400, 300);
        auto* label = new QLabel(form.client());
        label->setGeometry(100, 50, 80, 20);
        // Anchoring comes after the geometry and the client size are set, since those are the
        // design values that later resizing is measured from.
        form.anchor(label, c.anchors);
        form.setClientSize(500, 340);
        EXPECT_EQ(label->geometry(), c.after) << int(c.anchors);
        // Going back to the first size must restore the exact geometry, so resizing leaves no
        // drift behind.
        form.setClientSize(400, 300);
        EXPECT_EQ(label->geometry(), QRect(100, 50, 80, 20)) << int(c.anchors);
    }
}

TEST(Form, ControlMovedByTheWindowIsAnchoredFromItsNewPlace)
{
    Form form;
    form.setClientSize(400, 300);
    auto* editor = new QLabel(form.client());
    editor->setGeometry(10, 10, 50, 20);
    form.anchor(editor, anchorsLeftTop);
    // The control was anchored at 10,10. If resizing still counted from that place, growing the
    // window would throw the control back there.
    editor->setGeometry(200, 120, 50, 20);  // laid over a cell
    form.setClientSize(600, 400);
    EXPECT_EQ(editor->geometry(), QRect(200, 120, 50, 20));
}

TEST(Form, ModalRunnerSeesTheWindowShownModally)
{
    Form form;
    form.setCaption(QStringLiteral("Оглавление"));
    bool wasVisible = false;
    bool wasModal = false;
    // The runner stands in for the modal loop: showModal() calls it with the window already shown,
    // and continues when it returns. That lets the state during showing be recorded without a
    // timer.
    Form::setModalRunner([&](Form* shown) {
        EXPECT_EQ(shown, &form);
        wasVisible = shown->isVisible();
        wasModal = shown->isShownModally();
    });
    form.showModal();
    // The runner is set for the class and not for one form, so it has to be taken away or it would
    // also serve later tests, including the one that needs the real loop.
    Form::setModalRunner(nullptr);
    EXPECT_TRUE(wasVisible);
    EXPECT_TRUE(wasModal);
    // The runner did not close the form, so showModal() itself must hide it and clear the modal
    // state.
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.isShownModally());
}

TEST(Form, RealModalLoopReturnsWhenTheWindowIsClosedAndTheWindowLives)
{
    // QPointer turns null if the form is deleted, which is how the test can tell a hidden window
    // from a freed one.
    QPointer<Form> form = new Form;
    QSignalSpy closed(form.data(), &Form::closed);
    bool modalInside = false;
    // showModal() blocks, so the closing is queued beforehand and runs from inside its loop.
    // Without it the loop would have nothing to end it.
    QTimer::singleShot(0, form, [&] {
        modalInside = form->isVisible() && QApplication::activeModalWidget() == form;
        form->close();
    });
    form->showModal();
    EXPECT_TRUE(modalInside);
    ASSERT_FALSE(form.isNull());  // closing hides, never frees
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(closed.count(), 1);
    // Closing leaves the form alive, so the test has to free it.
    delete form;
}

namespace {

// Shared by the LoggingForm objects, whose lines end up in one sequence. A test clears it before
// creating windows.
std::vector<QString> g_log;

// Logs its construction, then the beginning and the end of its creation step. With `fail` set the
// step throws between the two, so its log has a beginning without an end.
class LoggingForm : public Form {
public:
    LoggingForm(QString name, bool fail) : m_name(std::move(name)), m_fail(fail)
    {
        g_log.push_back(m_name + QStringLiteral(" создано"));
    }
    void FormCreate() override
    {
        g_log.push_back(m_name + QStringLiteral(" шаг начат"));
        if (m_fail)
            throw EngineError(QStringLiteral("Таблица KACZCH.DBF не найдена"));
        g_log.push_back(m_name + QStringLiteral(" шаг окончен"));
    }

private:
    QString m_name;
    bool m_fail;
};

}  // namespace

TEST(Application, CreatesWindowsInOrderEachCreationStepBeforeTheNextWindow)
{
    RecordingMessages recorder;
    g_log.clear();
    Application app;
    LoggingForm* second = nullptr;
    app.addWindow([] { return new LoggingForm(QStringLiteral("Form1"), false); });
    // Keeps the pointer so that the failed window can be looked for in windows() afterwards.
    app.addWindow([&] { return second = new LoggingForm(QStringLiteral("Form2"), true); });
    app.addWindow([] { return new LoggingForm(QStringLiteral("Form3"), false); });
    app.createWindows();

    // Form1 finishes its step before Form2 is constructed. Form2 has no finishing line because its
    // step throws, yet Form3 is still created and completes its own.
    const std::vector<QString> expected = {
        QStringLiteral("Form1 создано"),   QStringLiteral("Form1 шаг начат"),   QStringLiteral("Form1 шаг окончен"),
        QStringLiteral("Form2 создано"),   QStringLiteral("Form2 шаг начат"),   QStringLiteral("Form3 создано"),
        QStringLiteral("Form3 шаг начат"), QStringLiteral("Form3 шаг окончен"),
    };
    EXPECT_EQ(g_log, expected);
    // The thrown text has no full stop at the end; the reported one does.
    EXPECT_EQ(recorder.errors(), std::vector<QString>{QStringLiteral("Таблица KACZCH.DBF не найдена.")});
    // The window whose step failed stays in the list, at its own place. The size check is fatal
    // because windows()[1] is read next.
    ASSERT_EQ(app.windows().size(), 3u);
    EXPECT_EQ(app.windows()[1], second);
    EXPECT_TRUE(app.mainWindow()->endsProgram());
    EXPECT_FALSE(second->endsProgram());
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Склад"));
}

TEST(Application, ClosingTheMainWindowEndsTheLoopClosingAnotherOnlyHidesIt)
{
    Application app;
    app.addWindow([] { return new Form; });
    app.addWindow([] { return new Form; });
    app.createWindows();
    Form* main = app.mainWindow();
    Form* other = app.windows()[1];
    bool mainVisibleAfterOtherClosed = false;
    // Fires once run() has started its loop. The other window is closed first, and the main window
    // must still be visible at that moment; closing the main window then ends the loop. If it did
    // not, run() would not return and the test would hang instead of failing.
    QTimer::singleShot(0, [&] {
        other->showNonModal();
        other->close();
        mainVisibleAfterOtherClosed = main->isVisible() && !other->isVisible();
        main->close();
    });
    EXPECT_EQ(app.run(), 0);  // returns only because the loop ended
    EXPECT_TRUE(mainVisibleAfterOtherClosed);
}

TEST(Application, TerminateEndsTheLoopAfterTheCurrentEvent)
{
    Application app;
    app.addWindow([] { return new Form; });
    app.createWindows();
    bool ranToTheEnd = false;
    // terminate() has to return to its caller: the flag is set after the call, so it stays false
    // if the rest of the handler is cut off.
    QTimer::singleShot(0, [&] {
        Application::terminate();
        ranToTheEnd = true;
    });
    app.run();
    EXPECT_TRUE(ranToTheEnd);
}

TEST(Fonts, MsSansSerifIsDrawnWithLiberationSans)
{
    Application::setup();
    // substitute() gives back the name it was asked for when no replacement is registered, so this
    // depends on setup() having run. Lower case makes the comparison ignore how the family name is
    // capitalised.
    EXPECT_EQ(QFont::substitute(QStringLiteral("MS Sans Serif")).toLower(), QStringLiteral("liberation sans"));
    const QFont f = font(QStringLiteral("Arial Narrow"), 16, true, true);
    // The size passed to font() is in pixels; a font sized in points would report -1 here.
    EXPECT_EQ(f.pixelSize(), 16);
    EXPECT_TRUE(f.bold());
    EXPECT_TRUE(f.italic());
}

TEST(Pictures, EveryIconRendersAndThePictureButtonClicks)
{
    Application::setup();
    for (const char* name :
         {"magnifier", "save", "exit", "list", "index", "receipt", "report", "close", "ok", "info", "app"}) {
        const QIcon i = icon(QString::fromLatin1(name));
        const QImage image = i.pixmap(32, 32).toImage();
        ASSERT_FALSE(image.isNull()) << name;
        // A picture that failed to draw can still give an image of the right size, only fully
        // transparent. One pixel with an alpha above 0 is enough, and both loops stop at it.
        bool painted = false;
        for (int y = 0; y < image.height() && !painted; ++y)
            for (int x = 0; x < image.width() && !painted; ++x)
                painted = qAlpha(image.pixel(x, y)) > 0;
        EXPECT_TRUE(painted) << name;
    }
    ImageButton picture;
    picture.resize(25, 33);
    picture.setPicture(QStringLiteral("magnifier"));
    picture.setToolTip(QStringLiteral("Найти"));
    QSignalSpy clicked(&picture, &ImageButton::clicked);
    QTest::mouseClick(&picture, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_FALSE(picture.pixmap().isNull());
}
