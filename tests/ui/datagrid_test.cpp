// The data grid over a live query of a real table.
#include "data/query.h"
#include "support/testing.h"
#include "ui/datagrid.h"
#include "ui/form.h"
#include "ui/messages.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace sklad;
using namespace sklad::ui;

namespace {

// The balances card file with four cards, the third with a blank name.
class DataGridTest : public ::testing::Test {
protected:
    // The table is written by python's dbf library, the query is opened on it, and the grid is
    // then attached through the data source. The tests rely on this starting point: records 1 to 4
    // in rows 0 to 3, with the keyboard focus on the grid.
    void SetUp() override
    {
        sklad::testing::runPython(
            QStringLiteral(
                "import dbf, sys\n"
                "t = dbf.Table(sys.argv[1], 'NKART C(4); NCHTO C(50); NKL C(1)', codepage='cp1251', dbf_type='db3')\n"
                "t.open(dbf.READ_WRITE)\n"
                "for r in [('12', 'БОЛТ М12', '3'), ('13', 'ГАЙКА М12', '3'), ('14', '', '3'), ('15', 'ШАЙБА 12', "
                "'3')]:\n"
                "    t.append(r)\n"
                "t.close()\n"),
            {m_folder.file(QStringLiteral("OSGP.DBF"))});
        // The bare file name is found because m_folder has made its own folder the program folder.
        query.setSql(QStringLiteral("Select NKART, NCHTO, NKL from 'OSGP.DBF'"));
        query.open();
        source.setDataset(&query);

        form = std::make_unique<Form>();
        form->setClientSize(520, 260);
        grid = new DataGrid(form->client());
        grid->setGeometry(10, 10, 498, 189);
        // The query also selects NKL, but the grid gets two columns, so colCount() is 2 and not 3.
        // The width 70 is the starting point of the dragging test.
        grid->setColumns({{QStringLiteral("NKART"), 70}, {QStringLiteral("NCHTO"), 413}});
        grid->setDataSource(&source);
        form->show();
        form->activateWindow();
        // A fatal failure here makes GoogleTest skip the test body, so no keys are sent to a
        // window that did not become active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        grid->setFocus();
        QApplication::processEvents();
    }

    // Reads column 1 (NCHTO) from the grid's own cells and not from the query, so a grid that lags
    // behind its dataset gives a different list.
    std::vector<QString> shownNames() const
    {
        std::vector<QString> names;
        for (int r = 0; r < grid->shownRecordCount(); ++r)
            names.push_back(grid->cellText(1, r));
        return names;
    }
    // Counts through a second query opened afresh, so the number comes from the table and not from
    // what `query` or the grid has already loaded.
    qint64 fileRecords()
    {
        Query all;
        all.setSql(QStringLiteral("Select * from 'OSGP.DBF'"));
        all.open();
        return all.recordCount();
    }

    // Members are destroyed in reverse order: the form with its grid, the source, the query, and
    // last the folder. The folder must stay first here, or the table's file would be removed while
    // the query still has it open.
    sklad::testing::DataFolder m_folder;
    Query query;
    DataSource source;
    std::unique_ptr<Form> form;
    // Owned by the form's client area, its Qt parent, so it is not deleted here.
    DataGrid* grid = nullptr;
};

}  // namespace

TEST_F(DataGridTest, ShowsTheCurrentResultAndFollowsTheDataset)
{
    EXPECT_EQ(grid->colCount(), 2);
    EXPECT_EQ(grid->colWidth(1), 413);
    EXPECT_EQ(shownNames(), (std::vector<QString>{QStringLiteral("БОЛТ М12"), QStringLiteral("ГАЙКА М12"), QString(),
                                                  QStringLiteral("ШАЙБА 12")}));
    // cellText() takes the column first, then the row: column 0 of row 3 is the code of the fourth
    // card.
    EXPECT_EQ(grid->cellText(0, 3), QStringLiteral("15"));

    // Drawing rows does not move the dataset nor drop an edit in progress.
    query.setRecNo(2);
    // Record numbers start at 1 and grid rows at 0, so the record being edited is the one in row
    // 1.
    query.edit();
    query.fieldByName(QStringLiteral("NCHTO")).setText(QStringLiteral("ГАЙКА М14"));
    grid->refresh();
    grid->viewport()->repaint();
    EXPECT_EQ(grid->cellText(0, 0), QStringLiteral("12"));
    EXPECT_EQ(query.recNo(), 2);
    EXPECT_TRUE(query.isEditing());
    // Dropping the edit keeps "ГАЙКА М12" in the table, which the narrowed query below expects to
    // find.
    query.cancel();

    query.close();
    QApplication::processEvents();
    EXPECT_EQ(grid->shownRecordCount(), 0);

    // The same query object gets a new text while closed. The grid has to pick up the new result
    // through the source it already has, without being attached again.
    query.setSql(QStringLiteral("Select NKART, NCHTO, NKL from 'OSGP.DBF' where NKART = '13'"));
    query.open();
    QApplication::processEvents();
    EXPECT_EQ(shownNames(), std::vector<QString>{QStringLiteral("ГАЙКА М12")});
}

TEST_F(DataGridTest, DetachedGridShowsNothingAndNoLongerFollows)
{
    grid->setDataSource(nullptr);
    EXPECT_EQ(grid->shownRecordCount(), 0);
    // Moving through the still open dataset would bring the rows back if the grid were still
    // listening to it.
    query.first();
    query.next();
    QApplication::processEvents();
    EXPECT_EQ(grid->shownRecordCount(), 0);
    grid->setDataSource(&source);
    // The rows are back as soon as the source is set, with no events processed in between.
    EXPECT_EQ(grid->shownRecordCount(), 4);
}

// Row 1 holds "ГАЙКА М12". The same key is pressed twice, first refused and then agreed to, and
// after each press both the grid and the table are counted, so a row that vanished from just one
// of them is noticed.
TEST_F(DataGridTest, CtrlDeleteDeletesTheCurrentRecordOnlyOnOk)
{
    RecordingMessages recorder;
    grid->setCurrentIndex(grid->model()->index(1, 0));

    // The answer has to be queued before the key press, because the question is asked and answered
    // while keyClick() runs.
    recorder.queueAnswer(false);  // "Отмена"
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(recorder.questions(), std::vector<QString>{QStringLiteral("Delete record?")});
    EXPECT_EQ(grid->shownRecordCount(), 4);
    EXPECT_EQ(fileRecords(), 4);

    recorder.queueAnswer(true);  // "ОК"
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    // The recorder keeps the earlier question, so 2 means one question for each key press.
    EXPECT_EQ(recorder.questions().size(), 2u);
    EXPECT_EQ(shownNames(), (std::vector<QString>{QStringLiteral("БОЛТ М12"), QString(), QStringLiteral("ШАЙБА 12")}));
    EXPECT_EQ(fileRecords(), 3);
    EXPECT_TRUE(recorder.errors().empty());
}

// The row the storekeeper agreed to remove was removed or changed by another
// workplace after it was shown: nothing is removed, the list shows the table
// as it is now and a message says so.
class DataGridOtherWorkplaceTest : public DataGridTest, public ::testing::WithParamInterface<bool> {};

TEST_P(DataGridOtherWorkplaceTest, CtrlDeleteRemovesNothingItChangedMeanwhile)
{
    const bool removeIt = GetParam();  // else it renames the card
    grid->setCurrentIndex(grid->model()->index(1, 0));
    // Makes sure the grid already shows the old name, so the change made below comes after the row
    // was displayed.
    ASSERT_EQ(grid->cellText(1, 1), QStringLiteral("ГАЙКА М12"));
    {
        // The inner scope destroys the second query before the key is pressed; `query` itself is
        // not told of the change.
        Query other;
        other.setSql(QStringLiteral("Select * from 'OSGP.DBF'"));
        other.open();
        // Record 2 is the card in the grid's row 1, the one about to be deleted.
        other.setRecNo(2);
        if (removeIt) {
            other.deleteRecord();
        } else {
            other.edit();
            other.fieldByName(QStringLiteral("NCHTO")).setText(QStringLiteral("ГАЙКА М14"));
            other.post();
        }
    }
    RecordingMessages recorder;
    recorder.queueAnswer(true);  // "ОК"
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(recorder.questions().size(), 1u);
    const std::vector<QString> told = recorder.texts(RecordingMessages::Kind::Message);
    // Has to be fatal, because told[0] is read next.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].startsWith(QStringLiteral("Запись изменена или удалена на другом рабочем месте")));
    if (removeIt)
        EXPECT_EQ(shownNames(),
                  (std::vector<QString>{QStringLiteral("БОЛТ М12"), QString(), QStringLiteral("ШАЙБА 12")}));
    else
        EXPECT_EQ(shownNames(), (std::vector<QString>{QStringLiteral("БОЛТ М12"), QStringLiteral("ГАЙКА М14"),
                                                      QString(), QStringLiteral("ШАЙБА 12")}));
    // With removal the other query took one record, leaving 3. With renaming all 4 must remain,
    // which shows that the agreed deletion did not go through.
    EXPECT_EQ(fileRecords(), removeIt ? 3 : 4);
}

// Bool() gives false and true, so the test runs once with the card renamed and once with it
// removed.
INSTANTIATE_TEST_SUITE_P(RemovedOrRenamed, DataGridOtherWorkplaceTest, ::testing::Bool());

// Starts in the last row, where moving down could open a new empty record in a grid that allows
// adding. The row must stay 3 and the count 4. The empty recorder shows that Delete without Ctrl
// does not even ask.
TEST_F(DataGridTest, TypingInsertF2AndMovingPastTheEndChangeNoData)
{
    RecordingMessages recorder;
    grid->setCurrentIndex(grid->model()->index(3, 1));
    QTest::keyClicks(grid, QStringLiteral("abc"));
    QTest::keyClick(grid, Qt::Key_Insert);
    QTest::keyClick(grid, Qt::Key_F2);
    QTest::keyClicks(grid, QStringLiteral("9"));
    QTest::keyClick(grid, Qt::Key_Return);
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_Delete);  // without Ctrl
    QApplication::processEvents();
    EXPECT_EQ(grid->shownRecordCount(), 4);
    EXPECT_EQ(grid->cellText(1, 3), QStringLiteral("ШАЙБА 12"));
    EXPECT_EQ(grid->currentIndex().row(), 3);
    EXPECT_EQ(fileRecords(), 4);
    EXPECT_TRUE(recorder.entries().empty());
}

TEST_F(DataGridTest, ColumnWidensByDraggingItsRightBorder)
{
    // The border's x is the left edge of column 0 plus its width. The y lies 5 pixels inside the
    // first row, so the drag happens over the cells and not over the heading.
    const int border = grid->columnViewportPosition(0) + grid->columnWidth(0);
    const int y = grid->rowViewportPosition(0) + 5;
    QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, QPoint(border, y));
    // A move during a drag names no button of its own but reports the left one as held down. The
    // border travels 30 pixels, so the width goes from 70 to 100.
    QMouseEvent move(QEvent::MouseMove, QPointF(border + 30, y), grid->viewport()->mapToGlobal(QPointF(border + 30, y)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &move);
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, QPoint(border + 30, y));
    EXPECT_EQ(grid->colWidth(0), 100);
}
