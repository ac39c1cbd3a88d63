// The archive's window: one controller's history and the whole archive,
// searched, and an entry shown on the pages, compared, noted, saved and
// written back to the demo controller.
#include "archive/Archive.h"
#include "shell/ArchiveDialog.h"
#include "shell/ArchiveService.h"
#include "shell/CompareDialog.h"
#include "shell/MainWindowHarness.h"
#include "shell/ProjectDocument.h"

#include "image/Encoding.h"
#include "project/Project.h"
#include "project/Transfer.h"
#include "session/DeviceArchive.h"
#include "session/Operations.h"

#include <QCheckBox>
#include <QDir>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTimer>
#include <QUndoStack>

namespace kavel {
namespace {

// A configuration with this PIN, this first telephone number and this first
// input's name, as the bytes that travel.
QByteArray ImageOf(const QString& pin, const QString& phone = {}, const QString& input = {}) {
    ConfigImage image{};
    VoiceTableBlock voice{};
    DeviceSettings s;
    NewProject(image, voice, s);
    s.gsm.ePIN = pin;
    if (!phone.isEmpty()) {
        s.connections[0].cbLinkEn = true;
        s.connections[0].eTelNumLink = phone;
    }
    if (!input.isEmpty())
        s.inputs[0].eInpName = input;
    EXPECT_FALSE(BuildImage(s, image));
    return SentImageBytes(image);
}

QDateTime Utc(int y, int mo, int d) {
    return QDateTime(QDate(y, mo, d), QTime(12, 0), Qt::UTC);
}

class MainWindowArchive : public MainWindowTest {
protected:
    MainWindowArchive() {
        QString error;
        ArchiveOptions options;
        options.location = ArchivePath();
        store = Archive::Open(options, &error);
        EXPECT_TRUE(store) << error.toStdString();
        // Two of the demo controller's (4660), one of another; oldest first.
        Add("4660", Utc(2026, 3, 1), ImageOf("1111", "+7912345-67-89", "Калитка"));
        Add("4660", Utc(2026, 5, 2), ImageOf("2222"));
        Add("9999", Utc(2026, 6, 3), ImageOf("3333", "", "Гараж"));
    }
    void Add(const QString& serial, const QDateTime& time, const QByteArray& image) {
        ArchiveEntry e;
        e.serial = serial;
        e.time = time;
        e.image = image;
        VoiceTableBlock voice{};
        LoadDefaultVoiceTable(voice);
        e.voice = SentVoiceBytes(voice);
        ASSERT_EQ(store->Append(e).status, AppendStatus::Stored);
    }
    ArchiveDialog& Dialog() { return *form->ArchiveWindow(); }
    // Waits for the archive's thread to answer the listing.
    void WaitListed(const std::function<void()>& ask) {
        bool listed = false;
        auto c = QObject::connect(&Dialog(), &ArchiveDialog::Listed, [&] { listed = true; });
        ask();
        const QDeadlineTimer deadline(kSettleMs);
        while (!listed && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QObject::disconnect(c);
        ASSERT_TRUE(listed) << "the archive did not answer";
    }
    // Lets the archive's thread answer whatever was asked of it.
    void Settle(const std::function<bool()>& done) {
        const QDeadlineTimer deadline(kSettleMs);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ASSERT_TRUE(done());
    }
    QStringList Column(int column) {
        QStringList values;
        for (int row = 0; row < Dialog().Model().rowCount(); ++row)
            values << Dialog().Model().index(row, column).data().toString();
        return values;
    }
    QStringList PinsListed() {
        QStringList pins;
        for (int row = 0; row < Dialog().Model().rowCount(); ++row) {
            const QString id = Dialog().Model().Entry(row).id;
            const auto got = store->Get(id);
            pins << ProjectDocument::OfEntry(*got.value).settings.gsm.ePIN;
        }
        return pins;
    }

    // The PIN the demo controller holds.
    QString SimPin() {
        DeviceSettings s;
        ApplyImage(sim->State().image, s);
        return s.gsm.ePIN;
    }

    std::unique_ptr<Archive> store;
};

TEST_F(MainWindowArchive, HistoryListsTheConnectedControllersEntriesNewestFirst) {
    Click("bHistory"); // not connected: nothing to show, said so
    EXPECT_EQ(messages.size(), 1);
    Connect();
    WaitListed([this] { Click("bHistory"); });
    EXPECT_EQ(Dialog().windowTitle(), QStringLiteral("История устройства 4660"));
    EXPECT_EQ(PinsListed(), (QStringList{"2222", "1111"}));
    EXPECT_EQ(Column(ArchiveModel::Serial), (QStringList{"4660", "4660"}));

    // The whole archive, and a search in it by each kind of key.
    WaitListed([this] { Trigger("NArchive"); });
    EXPECT_EQ(PinsListed(), (QStringList{"3333", "2222", "1111"}));
    const struct {
        const char* text;
        QStringList pins;
    } searches[] = {
        {"9999", {"3333"}},        // a serial
        {"89123456789", {"1111"}}, // a telephone number, written otherwise
        {"гараж", {"3333"}},       // an input's name
        {"02.05.2026", {"2222"}},  // a day
        {"нет такого", {}},
    };
    for (const auto& s : searches) {
        SCOPED_TRACE(s.text);
        WaitListed([&] { Find<QLineEdit>("eArchiveSearch")->setText(QString::fromUtf8(s.text)); });
        EXPECT_EQ(PinsListed(), s.pins);
    }
}

TEST_F(MainWindowArchive, AnEntryShownOnThePagesIsOneUndoStepAfterTheUnsavedQuestion) {
    WaitListed([this] { Trigger("NArchive"); });
    Dialog().Select({1}); // 2222
    ASSERT_TRUE(form->Binder().Edit(QStringLiteral("ePIN"), QStringLiteral("7777")));
    unsavedAnswer = MainWindow::Unsaved::Cancel;
    Click("bArchiveShow");
    Settle([this] { return !unsavedQuestions.isEmpty(); });
    EXPECT_EQ(Find<QLineEdit>("ePIN")->text(), QStringLiteral("7777")); // kept

    unsavedAnswer = MainWindow::Unsaved::Discard;
    Click("bArchiveShow");
    Settle([this] { return Find<QLineEdit>("ePIN")->text() == QStringLiteral("2222"); });
    EXPECT_FALSE(form->Document().Modified());
    EXPECT_TRUE(form->windowTitle().contains(QStringLiteral("4660")));
    form->Document().Undo()->undo();
    EXPECT_EQ(Find<QLineEdit>("ePIN")->text(), QStringLiteral("7777"));
}

TEST_F(MainWindowArchive, TwoEntriesAndAnEntryAndTheProjectCompare) {
    WaitListed([this] { Trigger("NArchive"); });
    Dialog().Select({1, 2}); // 2222 (newer) and 1111 (older)
    Click("bArchiveCompareTwo");
    Settle([this] { return form->Comparison()->isVisible(); });
    const auto pinOf = [](const std::vector<Difference>& differences) {
        for (const Difference& d : differences)
            if (d.control == QLatin1String("ePIN"))
                return d.left + QStringLiteral("->") + d.right;
        return QString();
    };
    EXPECT_EQ(pinOf(form->Comparison()->Differences()), QStringLiteral("1111->2222"));

    form->Comparison()->hide();
    Dialog().Select({0}); // 3333
    Click("bArchiveCompareProject");
    Settle([this] { return form->Comparison()->isVisible(); });
    EXPECT_EQ(pinOf(form->Comparison()->Differences()),
              form->State().settings.gsm.ePIN + QStringLiteral("->3333"));
}

TEST_F(MainWindowArchive, ANoteIsKeptAndListed) {
    WaitListed([this] { Trigger("NArchive"); });
    Dialog().Select({2});
    Click("bArchiveNote");
    auto* ask = Dialog().findChild<QInputDialog*>(QStringLiteral("dArchiveNote"));
    ASSERT_TRUE(ask);
    ask->setTextValue(QStringLiteral("заменён аккумулятор\nвторая строка"));
    WaitListed([ask] { ask->accept(); });
    EXPECT_EQ(Column(ArchiveModel::Note)[2], QStringLiteral("заменён аккумулятор"));
    EXPECT_EQ(Dialog().Model().Entry(2).note, QStringLiteral("заменён аккумулятор\nвторая строка"));
}

TEST_F(MainWindowArchive, RestoreAsksNamingTheControllerAndWritesTheEntryBack) {
    Connect();
    WaitListed([this] { Trigger("NArchive"); });
    Dialog().Select({0}); // 3333, from controller 9999
    QStringList questions;
    form->Host().SetQuestionFn([&](const QString& q) {
        questions << q;
        return questions.size() > 1; // no, then yes
    });
    Click("bArchiveRestore");
    Settle([&] { return questions.size() == 1; });
    WaitIdle();
    EXPECT_TRUE(questions[0].contains(QStringLiteral("9999")));
    EXPECT_TRUE(questions[0].contains(QStringLiteral("03.06.2026")));
    EXPECT_TRUE(questions[0].contains(QStringLiteral("4660")));
    EXPECT_NE(SimPin(), QStringLiteral("3333"));

    Click("bArchiveRestore");
    Settle([&] { return questions.size() == 2; });
    WaitIdle();
    EXPECT_EQ(messages, QStringList{kMsgOperationDone});
    EXPECT_EQ(SimPin(), QStringLiteral("3333"));
    // The open archive window lists what the restore kept: its backup and itself.
    Settle([this] { return Dialog().Model().rowCount() == 5; });
    EXPECT_EQ(Dialog().Model().Entry(0).kind, EntryKind::Restore);
}

// What the window's operations leave in the archive, newest first, and what
// the backup box changes.
TEST_F(MainWindowArchive, ReadsAndWritesFromTheWindowAreArchivedWithABackupBeforeEachWrite) {
    const auto kinds = [this] {
        QStringList words;
        for (const ArchiveEntry& e : store->ListSerial(QStringLiteral("4660")).value)
            words << EntryKindWord(e.kind);
        return words.mid(0, words.size() - 2); // the two the fixture added
    };
    Connect();
    Click("bReadProj");
    EXPECT_EQ(kinds(), QStringList{"read"});
    ASSERT_TRUE(form->Binder().Edit(QStringLiteral("ePIN"), QStringLiteral("4321")));
    Click("bLoadProj"); // checked by reading back: write verified, after its backup
    EXPECT_EQ(kinds(), (QStringList{"write-verified", "backup-write", "read"}));
    const ArchiveEntry written = store->ListSerial(QStringLiteral("4660")).value.first();
    const auto whole = store->Get(written.id).value;
    ASSERT_TRUE(whole);
    EXPECT_EQ(ProjectDocument::OfEntry(*whole).settings.gsm.ePIN, QStringLiteral("4321"));
    EXPECT_EQ(ProjectDocument::OfEntry(*whole).settings.gsm.ePIN, SimPin());

    // Without the backup and the check: the write alone.
    Find<QCheckBox>("cbBackupFirst")->setChecked(false);
    Find<QCheckBox>("cbVerifyWrite")->setChecked(false);
    Click("bLoadProj");
    EXPECT_EQ(kinds().first(), QStringLiteral("write"));
    EXPECT_EQ(kinds().size(), 4);
}

TEST_F(MainWindowArchive, AnArchiveThatCannotOpenSaysWhyOnTheWindow) {
    const QString folder = settingsDir.filePath(QStringLiteral("a-folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    form->ArchiveStore().SetLocation(folder);
    WaitListed([this] { Trigger("NArchive"); });
    EXPECT_EQ(Dialog().Model().rowCount(), 0);
    EXPECT_TRUE(Find<QLabel>("lArchiveState")->text().contains(folder))
        << Find<QLabel>("lArchiveState")->text().toStdString();

    // A read from the controller still ends as it should; the status bar
    // says the archive is out, with the reason, until an entry is kept again.
    auto* status = Find<QLabel>("lArchive");
    Connect();
    Click("bReadProj");
    EXPECT_EQ(messages, QStringList{kMsgOperationDone});
    Settle([status] { return status->isVisibleTo(status->window()); });
    EXPECT_EQ(status->text(), QStringLiteral("Архив недоступен"));
    EXPECT_TRUE(status->toolTip().contains(folder)) << status->toolTip().toStdString();
    form->ArchiveStore().SetLocation(ArchivePath());
    Click("bReadProj");
    Settle([status] { return !status->isVisibleTo(status->window()); });
}

// A backup that can be kept nowhere (here: no archive to keep it in, so no
// outbox either) stops a write unless the installer says to go on, default No.
TEST_F(MainWindowArchive, AWriteWhoseBackupCannotBeKeptAsksFirst) {
    const QString folder = settingsDir.filePath(QStringLiteral("a-folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    form->ArchiveStore().SetLocation(folder);
    Connect();
    const QString pinBefore = SimPin();
    ASSERT_TRUE(form->Binder().Edit(QStringLiteral("ePIN"), QStringLiteral("4321")));
    QStringList questions;
    bool goOn = false;
    form->Host().SetQuestionFn([&](const QString& q) {
        questions << q;
        return goOn;
    });
    Click("bLoadProj");
    WaitIdle();
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions[0], kMsgBackupNotKept.arg(QStringLiteral("Запись проекта")));
    EXPECT_EQ(SimPin(), pinBefore);
    goOn = true;
    Click("bLoadProj");
    WaitIdle();
    EXPECT_EQ(questions.size(), 2);
    EXPECT_EQ(SimPin(), QStringLiteral("4321"));
}

// An entry whose bytes were changed after it was kept is shown, compared,
// saved and restored by nobody; one without a configuration is not offered.
TEST_F(MainWindowArchive, DamagedAndEmptyEntriesAreRefusedByName) {
    ArchiveEntry update;
    update.serial = QStringLiteral("4660");
    update.time = Utc(2026, 1, 1);
    update.kind = EntryKind::FirmwareUpdate;
    ASSERT_EQ(store->Append(update).status, AppendStatus::Stored);
    // The newest entry (PIN 3333) gets a changed byte behind the archive's back.
    const QString damagedId = store->ListAll().value.first().id;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "tamper");
        db.setDatabaseName(ArchivePath());
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.prepare(QStringLiteral("UPDATE entries SET image = ? WHERE id = ?")));
        QByteArray image = store->Get(damagedId).value->image;
        image[40] = char(image[40] ^ 0x11);
        q.addBindValue(image);
        q.addBindValue(damagedId);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("tamper"));
    Connect();
    WaitListed([this] { Trigger("NArchive"); });
    ASSERT_EQ(Dialog().Model().rowCount(), 4);
    // The update, oldest, is last: nothing to show, compare, save or put back.
    Dialog().Select({3});
    for (const char* button : {"bArchiveShow", "bArchiveSave", "bArchiveRestore",
                               "bArchiveCompareProject", "bArchiveCompareDevice"})
        EXPECT_FALSE(Find<QPushButton>(button)->isEnabled()) << button;
    EXPECT_TRUE(Find<QPushButton>("bArchiveNote")->isEnabled());

    const QString pinBefore = SimPin();
    Dialog().Select({0});
    for (const char* button : {"bArchiveShow", "bArchiveRestore", "bArchiveCompareProject"}) {
        SCOPED_TRACE(button);
        messages.clear();
        Click(button);
        Settle([this] { return !messages.isEmpty(); });
        EXPECT_TRUE(messages.last().contains(QStringLiteral("повреждена")))
            << messages.last().toStdString();
        EXPECT_TRUE(messages.last().contains(damagedId.left(8)));
    }
    WaitIdle();
    EXPECT_EQ(SimPin(), pinBefore);
    EXPECT_NE(form->Binder().Settings().gsm.ePIN, QStringLiteral("3333"));
}

// A new entry arriving at the top leaves the chosen entry chosen, where it
// stood under the mouse.
TEST_F(MainWindowArchive, TheChosenEntryStaysChosenAndInPlace) {
    // More than the table shows at once, so that it scrolls.
    for (int day = 1; day <= 28; ++day)
        Add("4660", Utc(2026, 2, day), ImageOf(QString::number(4000 + day)));
    WaitListed([this] { Trigger("NArchive"); });
    QTableView* table = Dialog().Table();
    table->scrollTo(Dialog().Model().index(20, 0), QAbstractItemView::PositionAtCenter);
    Dialog().Select({20});
    const QString chosen = Dialog().Model().Entry(20).id;
    const int y = table->rowViewportPosition(20);
    ASSERT_GT(table->verticalScrollBar()->value(), 0);
    Add("4660", Utc(2026, 12, 1), ImageOf("5555"));
    WaitListed([this] { Dialog().Refresh(); });
    const QModelIndexList rows = table->selectionModel()->selectedRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].row(), 21);
    EXPECT_EQ(Dialog().Model().Entry(rows[0].row()).id, chosen);
    EXPECT_EQ(table->rowViewportPosition(rows[0].row()), y);
}

// An entry that could not reach its archive waits in the outbox and goes
// by itself once the archive is there, without another operation.
TEST_F(MainWindowArchive, WaitingEntriesGoWhenTheArchiveIsBack) {
    const QString blocked = settingsDir.filePath(QStringLiteral("blocked"));
    {
        QFile f(blocked);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)); // a file where the folder should be
    }
    const QString location = blocked + QStringLiteral("/archive.sqlite");
    form->ArchiveStore().SetLocation(location);
    auto* status = Find<QLabel>("lArchive");
    Connect();
    Click("bReadProj");
    EXPECT_EQ(messages, QStringList{kMsgOperationDone});
    Settle([status] { return status->isVisibleTo(status->window()); });
    EXPECT_EQ(status->text(), QStringLiteral("Архив: записи ждут сервер"));

    ASSERT_TRUE(QFile::remove(blocked));
    ASSERT_TRUE(QDir().mkpath(blocked));
    // The sender's next round, now.
    auto* sender = form->ArchiveStore().findChild<QTimer*>();
    ASSERT_TRUE(sender);
    sender->setInterval(1);
    Settle([status] { return !status->isVisibleTo(status->window()); });
    ArchiveOptions options;
    options.location = location;
    QString error;
    auto there = Archive::Open(options, &error);
    ASSERT_TRUE(there) << error.toStdString();
    EXPECT_EQ(there->ListAll().value.size(), 1);
}

} // namespace
} // namespace kavel
